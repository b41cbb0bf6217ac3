#pragma once
// Our own small desktop web-view framework: a builder with one command handler
// and a run operation that opens the context's window on the asset store.
#include <expected>
#include <string>
#include <vector>

#include "framework/call.hpp"
#include "framework/context.hpp"

namespace velnor::fw {

class Builder {
 public:
  Builder() = default;
  Builder& invoke_handler(CommandHandler handler) {
    handler_ = std::move(handler);
    return *this;
  }
  // The process's command line, the program's own name first: run looks for
  // the switches the framework itself takes ("--automation").
  Builder& arguments(std::vector<std::string> args) {
    arguments_ = std::move(args);
    return *this;
  }
  const CommandHandler& handler() const { return handler_; }
  const std::vector<std::string>& arguments() const { return arguments_; }

 private:
  CommandHandler handler_;
  std::vector<std::string> arguments_;
};

// Creates the window of the context, serves the page and runs the event loop.
// Ends the process with status 0 when the window closes; returns an error when
// the application or its window cannot be built or started.
std::expected<void, std::string> run(Builder builder, AppContext context);

}  // namespace velnor::fw
