// The page's own questions with answers of its choosing ("保存" /
// "保存しない" / "キャンセル" and the like). In the program's window they are
// the window's message box (a prompt() that the framework shows as a GTK box
// titled like the window); in a browser an in-page dialog. Either way Escape,
// Enter on nothing else, and closing the box give the cancel answer.
import { getInvoke } from './host.js';
import { questionDialog } from './elements.js';

const QUESTION_MARK = 'velnor-question';

// Resolves with one of `answers`; `cancel` is the safe one, the default.
export function ask(message, answers, cancel = answers[answers.length - 1]) {
  if (getInvoke()) {
    const text = [QUESTION_MARK, String(answers.indexOf(cancel)), ...answers].join('\n');
    let chosen;
    try {
      chosen = window.prompt(message, text);
    } catch {
      chosen = null;
    }
    return Promise.resolve(answers.includes(chosen) ? chosen : cancel);
  }
  return askInPage(message, answers, cancel);
}

function askInPage(message, answers, cancel) {
  const dialog = questionDialog;
  if (!dialog || typeof dialog.showModal !== 'function') {
    // no dialog element: the two-answer form is all a browser has
    return Promise.resolve(window.confirm(message) ? answers.find((a) => a !== cancel) ?? cancel : cancel);
  }
  dialog.querySelector('.question-message').textContent = message;
  const row = dialog.querySelector('.question-actions');
  row.replaceChildren();
  let safe = null;
  for (const answer of answers) {
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = answer;
    if (answer === cancel) {
      button.className = 'primary';
      safe = button;
    }
    button.addEventListener('click', () => dialog.close(answer));
    row.append(button);
  }
  return new Promise((resolve) => {
    dialog.addEventListener(
      'close',
      () => resolve(answers.includes(dialog.returnValue) ? dialog.returnValue : cancel),
      { once: true },
    );
    dialog.returnValue = '';
    dialog.showModal();
    safe?.focus();
  });
}
