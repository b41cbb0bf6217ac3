#pragma once
// The framework's call record: what one invoke() from the page becomes on the
// host side. Platform-free so the dispatcher and its tests never see GTK.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace velnor::fw {

// A payload sent by the page as an ArrayBuffer or typed array.
struct RawBody {
  std::vector<std::uint8_t> bytes;
};

// JSON text of the arguments (normally an object), or a raw byte body.
using Payload = std::variant<std::string, RawBody>;

// Accepts exactly one answer; later answers are ignored. The framework's sink
// resolves the page's promise with the JSON text or rejects it with the error.
class Responder {
 public:
  using Sink = std::function<void(bool ok, std::string text)>;
  Responder() = default;
  explicit Responder(Sink sink) : sink_(std::make_shared<Sink>(std::move(sink))) {}

  void resolve(std::string json) { answer(true, std::move(json)); }
  void reject(std::string error) { answer(false, std::move(error)); }
  bool answered() const { return !sink_; }

 private:
  void answer(bool ok, std::string text) {
    if (!sink_) return;
    auto sink = std::move(sink_);
    (*sink)(ok, std::move(text));
  }
  std::shared_ptr<Sink> sink_;
};

struct Call {
  std::string name;
  Payload payload;
  Responder responder;
};

// Returns false when it does not handle the name; the framework then answers
// "Command <name> not found".
using CommandHandler = std::function<bool(Call&)>;

}  // namespace velnor::fw
