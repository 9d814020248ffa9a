#pragma once
// The visitor of a variant from a set of lambdas: std::visit(Overloaded{...}, v).

namespace core {

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace core
