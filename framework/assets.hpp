#pragma once
// The page's files as the framework reaches them: the program's store, boxed
// on the heap together with its table of four operations. The framework never
// sees the store's own type, so any store the program builds will do.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace velnor::fw {

struct AssetEntry {
  std::string_view key;
  std::span<const std::uint8_t> data;  // one complete compressed stream
};

// The store's table of operations; `setup` may be null.
template <class Store>
struct AssetOps {
  void (*setup)(const Store&);
  std::optional<std::vector<std::uint8_t>> (*get)(const Store&, std::string_view key);
  std::span<const AssetEntry> (*iterate)(const Store&);
  std::vector<std::string_view> (*script_hashes)(const Store&, std::string_view key);
};

class BoxedAssets {
 public:
  BoxedAssets() = default;
  // Empty when either part is missing.
  template <class Store>
  BoxedAssets(std::unique_ptr<Store> store, const AssetOps<std::type_identity_t<Store>>* ops) {
    if (store && ops) box_ = std::make_unique<const Box<Store>>(std::move(store), ops);
  }

  explicit operator bool() const { return box_ != nullptr; }
  // Each of these needs a non-empty box.
  void setup() const { box_->setup(); }
  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const { return box_->get(key); }
  std::span<const AssetEntry> iterate() const { return box_->iterate(); }
  std::vector<std::string_view> script_hashes(std::string_view key) const { return box_->script_hashes(key); }

 private:
  struct Base {
    virtual ~Base() = default;
    virtual void setup() const = 0;
    virtual std::optional<std::vector<std::uint8_t>> get(std::string_view key) const = 0;
    virtual std::span<const AssetEntry> iterate() const = 0;
    virtual std::vector<std::string_view> script_hashes(std::string_view key) const = 0;
  };
  template <class Store>
  struct Box final : Base {
    Box(std::unique_ptr<Store> s, const AssetOps<Store>* o) : store(std::move(s)), ops(o) {}
    void setup() const override {
      if (ops->setup) ops->setup(*store);
    }
    std::optional<std::vector<std::uint8_t>> get(std::string_view key) const override {
      return ops->get(*store, key);
    }
    std::span<const AssetEntry> iterate() const override { return ops->iterate(*store); }
    std::vector<std::string_view> script_hashes(std::string_view key) const override {
      return ops->script_hashes(*store, key);
    }
    std::unique_ptr<Store> store;
    const AssetOps<Store>* ops;
  };
  std::unique_ptr<const Base> box_;
};

}  // namespace velnor::fw
