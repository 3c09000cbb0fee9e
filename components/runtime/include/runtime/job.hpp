// Move-only callables: work handed between threads often owns move-only
// things (completion handlers, sockets), which std::function cannot hold.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace velmorine::runtime {

// Hides a callable of any type behind a heap-allocated Impl, reached by one virtual call. Sole
// ownership through impl_ makes the wrapper move-only, so the callable need not be copyable. A
// default-constructed or moved-from wrapper holds null and must not be called.
template <class Signature>
class UniqueFunction;

template <class R, class... Args>
class UniqueFunction<R(Args...)> {
 public:
  UniqueFunction() = default;
  // Without the exclusion, a non-const UniqueFunction lvalue would prefer this template to the
  // deleted copy constructor.
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, UniqueFunction>>>
  UniqueFunction(F&& f) : impl_(std::make_unique<Impl<std::decay_t<F>>>(std::forward<F>(f))) {}  // NOLINT: implicit

  explicit operator bool() const { return impl_ != nullptr; }
  R operator()(Args... args) { return impl_->call(std::forward<Args>(args)...); }

 private:
  struct Base {
    virtual ~Base() = default;
    virtual R call(Args... args) = 0;
  };
  template <class F>
  struct Impl final : Base {
    template <class G>
    explicit Impl(G&& g) : fn(std::forward<G>(g)) {}
    R call(Args... args) override { return fn(std::forward<Args>(args)...); }
    F fn;
  };
  std::unique_ptr<Base> impl_;
};

using Job = UniqueFunction<void()>;

}  // namespace velmorine::runtime
