#pragma once
// Our own small desktop web-view framework: a builder with one command handler
// and a run operation that opens the context's window on the asset store.
#include <expected>
#include <string>

#include "context/app_context.hpp"
#include "framework/call.hpp"

namespace velnor::fw {

class Builder {
 public:
  Builder() = default;
  Builder& invoke_handler(CommandHandler handler) {
    handler_ = std::move(handler);
    return *this;
  }
  const CommandHandler& handler() const { return handler_; }

 private:
  CommandHandler handler_;
};

// Creates the window of the context, serves the page and runs the event loop.
// Ends the process with status 0 when the window closes; returns an error when
// the application or its window cannot be built or started.
std::expected<void, std::string> run(Builder builder, context::AppContext context);

}  // namespace velnor::fw
