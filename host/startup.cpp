/*
 * Starts the program and maps every failure to exit code 101. The command line is stored, and a
 * framework builder gets the command dispatcher and the arguments. The generated application
 * context is then built from the generated asset store on a new thread with an 8 MiB stack. That
 * thread reports only through the shared StartupJob, which run reads after run_on_new_thread
 * returns. The builder and the built context are then handed to fw::run.
 */
#include "host/startup.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

#include "context/app_context.hpp"
#include "framework/app.hpp"
#include "host/dispatcher.hpp"
#include "host/platform/paths.hpp"
#include "host/platform/process.hpp"
#include "host/platform/startup_thread.hpp"

namespace velnor::host {

namespace {

constexpr std::size_t kStartupStack = 8 * 1024 * 1024;
constexpr const char* kStartupThreadName = "gen-app-context";  // builds the generated context

// Shared with the start-up thread through a void pointer; built turns true only when the build
// returns without throwing.
struct StartupJob {
  std::optional<context::AssetStore> store;  // moved in, consumed by the build
  fw::AppContext context;                    // moved out after the join
  bool built = false;
};

void build_on_startup_thread(void* p) {
  auto* job = static_cast<StartupJob*>(p);
  try {
    // store always holds a value here, because run emplaces it before starting the thread.
    context::build_app_context_shim(&job->context, std::move(*job->store));
    job->store.reset();
    job->built = true;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "thread '%s' failed: %s\n", kStartupThreadName, e.what());
  } catch (...) {
    std::fprintf(stderr, "thread '%s' failed\n", kStartupThreadName);
  }
}

}  // namespace

void run() {
  fw::Builder builder;
  builder.invoke_handler(&dispatch_command);
  builder.arguments(platform::command_line_arguments());

  StartupJob job;
  job.store.emplace(context::generated_asset_store());

  auto created =
      platform::run_on_new_thread(kStartupStack, kStartupThreadName, &build_on_startup_thread, &job);
  // created carries an errno on failure, which becomes the message's text.
  if (!created)
    throw std::runtime_error("unable to create thread with 8MiB stack: " +
                             platform::io_error_text(platform::IoError::from_errno(created.error())));
  if (!job.built) {
    std::fputs("velnor: the generated application context failed during creation\n", stderr);
    std::_Exit(101);  // at once: no unwinding, no window
  }

  // The context moves into the framework only after built is confirmed.
  auto ran = fw::run(std::move(builder), std::move(job.context));
  if (!ran) throw std::runtime_error("error while running the application: " + ran.error());
}

void app_main() { run(); }

int start_program(int argc, char** argv) {
  // kept once for the start-up commands; the framework gets them through the builder
  platform::set_command_line(argc, argv);
  try {
    app_main();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velnor: fatal error: %s\n", e.what());
  } catch (...) {
    std::fputs("velnor: fatal error\n", stderr);
  }
  // Reached only after a caught exception; a failed context build exits with the same code.
  return 101;
}

}  // namespace velnor::host
