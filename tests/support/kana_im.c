/* A small kana input method for the window tests, a GTK 3 input method
 * module. It answers keys the way a conversion engine behind a daemon does:
 * the effect of a key (the reading shown as marked text, the commit of the
 * converted text, the cancel) arrives a moment later from the main loop, and
 * the Enter that confirms and the Escape that cancels are passed on to the
 * page as well. So the page gets key "Enter" or "Escape" while the
 * composition is still open (isComposing), the form reported for IBus.
 *
 * 変換 (Henkan) turns it on and 無変換 (Muhenkan) off, as a Japanese keyboard
 * can be set up to; it starts off. When on, letters build a hiragana reading from romaji
 * ("kana" → かな); Enter commits the conversion of the reading (かな → 仮名,
 * others unchanged), the keypad's Enter likewise but without passing itself
 * on; Escape drops the reading. Without a reading every other
 * key passes through untouched.
 *
 * Like an engine, it answers keys in their order: a key that comes while
 * answers are still due gets them delivered first. So once the page has seen
 * a later key (the tests press Shift and wait for its keyup), it has seen
 * the effect of every key before it. */
#include <gtk/gtk.h>
#include <gtk/gtkimmodule.h>
#include <string.h>

typedef struct {
  GtkIMContext parent;
  GString* romaji;  /* typed letters not yet turned into kana */
  GString* reading; /* the kana shown as marked text */
  GQueue* due;      /* answers not yet given, oldest first */
  guint timer;      /* gives them a moment after the first */
} KanaIM;
typedef struct {
  GtkIMContextClass parent_class;
} KanaIMClass;

static GType kana_im_type = 0;
/* one keyboard, one switch, whichever context has the focus */
static gboolean kana_on = FALSE;
static GObjectClass* parent_class = NULL;
#define KANA_IM(o) ((KanaIM*)(o))

static const struct {
  const char* romaji;
  const char* kana;
} KANA[] = {
    {"a", "あ"},  {"i", "い"},  {"u", "う"},  {"e", "え"},  {"o", "お"},
    {"ka", "か"}, {"ki", "き"}, {"ku", "く"}, {"ke", "け"}, {"ko", "こ"},
    {"na", "な"}, {"ni", "に"}, {"nu", "ぬ"}, {"ne", "ね"}, {"no", "の"},
};
static const struct {
  const char* reading;
  const char* converted;
} CONVERT[] = {
    {"かな", "仮名"},
};

static gboolean has_reading(KanaIM* im) { return im->reading->len > 0 || im->romaji->len > 0; }

static void shown_text(KanaIM* im, GString* out) {
  g_string_assign(out, im->reading->str);
  g_string_append(out, im->romaji->str);
}

static void kana_im_get_preedit_string(GtkIMContext* context, gchar** str, PangoAttrList** attrs,
                                       gint* cursor) {
  KanaIM* im = KANA_IM(context);
  GString* text = g_string_new(NULL);
  shown_text(im, text);
  if (attrs) {
    *attrs = pango_attr_list_new();
    if (text->len > 0) {
      PangoAttribute* underline = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
      underline->start_index = 0;
      underline->end_index = text->len;
      pango_attr_list_insert(*attrs, underline);
    }
  }
  if (cursor) *cursor = g_utf8_strlen(text->str, -1);
  if (str)
    *str = g_string_free(text, FALSE);
  else
    g_string_free(text, TRUE);
}

typedef enum { ACT_LETTER, ACT_COMMIT, ACT_CANCEL } Action;
typedef struct {
  Action action;
  char letter;
} Pending;

static void answer(KanaIM* im, const Pending* p) {
  GtkIMContext* context = GTK_IM_CONTEXT(im);
  if (p->action == ACT_LETTER) {
    gboolean starting = !has_reading(im);
    g_string_append_c(im->romaji, p->letter);
    for (size_t i = 0; i < G_N_ELEMENTS(KANA); i++) {
      if (strcmp(im->romaji->str, KANA[i].romaji) == 0) {
        g_string_append(im->reading, KANA[i].kana);
        g_string_truncate(im->romaji, 0);
        break;
      }
    }
    if (starting) g_signal_emit_by_name(context, "preedit-start");
    g_signal_emit_by_name(context, "preedit-changed");
  } else {
    GString* text = g_string_new(NULL);
    shown_text(im, text);
    g_string_truncate(im->reading, 0);
    g_string_truncate(im->romaji, 0);
    g_signal_emit_by_name(context, "preedit-changed");
    g_signal_emit_by_name(context, "preedit-end");
    const char* out = "";
    if (p->action == ACT_COMMIT) {
      out = text->str;
      for (size_t i = 0; i < G_N_ELEMENTS(CONVERT); i++) {
        if (strcmp(text->str, CONVERT[i].reading) == 0) out = CONVERT[i].converted;
      }
    }
    /* a cancel commits nothing, which also ends WebKit's composition */
    g_signal_emit_by_name(context, "commit", out);
    g_string_free(text, TRUE);
  }
}

static void answer_all(KanaIM* im) {
  Pending* p;
  while ((p = g_queue_pop_head(im->due))) {
    answer(im, p);
    g_free(p);
  }
}

static gboolean on_timer(gpointer data) {
  KanaIM* im = data;
  im->timer = 0;
  answer_all(im);
  return G_SOURCE_REMOVE;
}

/* the engine's answer comes back later, as from another process */
static void later(KanaIM* im, Action action, char letter) {
  Pending* p = g_new0(Pending, 1);
  p->action = action;
  p->letter = letter;
  g_queue_push_tail(im->due, p);
  if (!im->timer)
    im->timer = g_timeout_add_full(G_PRIORITY_DEFAULT, 30, on_timer, g_object_ref(im), g_object_unref);
}

/* what is still due, given before the next key is looked at */
static void answer_now(KanaIM* im) {
  if (im->timer) {
    g_source_remove(im->timer);
    im->timer = 0;
  }
  answer_all(im);
}

static void kana_im_reset(GtkIMContext* context) {
  KanaIM* im = KANA_IM(context);
  if (!has_reading(im)) return;
  g_string_truncate(im->reading, 0);
  g_string_truncate(im->romaji, 0);
  g_signal_emit_by_name(context, "preedit-changed");
  g_signal_emit_by_name(context, "preedit-end");
}

static gboolean kana_im_filter_keypress(GtkIMContext* context, GdkEventKey* event) {
  KanaIM* im = KANA_IM(context);
  if (event->type != GDK_KEY_PRESS) return FALSE;
  answer_now(im);
  if (event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) return FALSE;
  guint key = event->keyval;
  if (key == GDK_KEY_Henkan) {
    kana_on = TRUE;
    return TRUE;
  }
  if (key == GDK_KEY_Muhenkan) {
    if (kana_on) gtk_im_context_reset(context);
    kana_on = FALSE;
    return TRUE;
  }
  if (!kana_on) return FALSE;
  if (key >= GDK_KEY_a && key <= GDK_KEY_z) {
    later(im, ACT_LETTER, (char)('a' + (key - GDK_KEY_a)));
    return TRUE;
  }
  if (!has_reading(im)) return FALSE;
  /* Enter and Escape end the reading and are passed on as well, so the page
   * gets their keydown while the composition is still open */
  if (key == GDK_KEY_Return) {
    later(im, ACT_COMMIT, 0);
    return FALSE;
  }
  /* the keypad Enter commits and is kept, as an engine that consumes its
   * confirming key: no Enter of its own reaches the editor */
  if (key == GDK_KEY_KP_Enter) {
    later(im, ACT_COMMIT, 0);
    return TRUE;
  }
  if (key == GDK_KEY_Escape) {
    later(im, ACT_CANCEL, 0);
    return FALSE;
  }
  return TRUE; /* other keys are swallowed while a reading is open */
}

static void kana_im_init(GTypeInstance* instance, gpointer klass) {
  (void)klass;
  KanaIM* im = KANA_IM(instance);
  im->romaji = g_string_new(NULL);
  im->reading = g_string_new(NULL);
  im->due = g_queue_new();
}

static void kana_im_finalize(GObject* object) {
  KanaIM* im = KANA_IM(object);
  g_string_free(im->romaji, TRUE);
  g_string_free(im->reading, TRUE);
  g_queue_free_full(im->due, g_free);
  parent_class->finalize(object);
}

static void kana_im_class_init(gpointer klass, gpointer data) {
  (void)data;
  GtkIMContextClass* im_class = GTK_IM_CONTEXT_CLASS(klass);
  parent_class = g_type_class_peek_parent(klass);
  im_class->filter_keypress = kana_im_filter_keypress;
  im_class->get_preedit_string = kana_im_get_preedit_string;
  im_class->reset = kana_im_reset;
  G_OBJECT_CLASS(klass)->finalize = kana_im_finalize;
}

static const GtkIMContextInfo kana_info = {
    "velnor-kana", "Velnor test kana", "velnor", "", "*",
};
static const GtkIMContextInfo* kana_infos[] = {&kana_info};

G_MODULE_EXPORT void im_module_init(GTypeModule* module) {
  const GTypeInfo info = {
      sizeof(KanaIMClass), NULL, NULL, kana_im_class_init, NULL, NULL, sizeof(KanaIM), 0, kana_im_init, NULL,
  };
  kana_im_type = g_type_module_register_type(module, GTK_TYPE_IM_CONTEXT, "VelnorKanaIM", &info, 0);
}

G_MODULE_EXPORT void im_module_exit(void) {}

G_MODULE_EXPORT void im_module_list(const GtkIMContextInfo*** contexts, int* n_contexts) {
  *contexts = kana_infos;
  *n_contexts = G_N_ELEMENTS(kana_infos);
}

G_MODULE_EXPORT GtkIMContext* im_module_create(const gchar* context_id) {
  if (strcmp(context_id, "velnor-kana") == 0) return g_object_new(kana_im_type, NULL);
  return NULL;
}
