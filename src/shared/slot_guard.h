#pragma once

#include "shared/seams.h"

#include <exception>
#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace velm {

// Exceptions stop where a signal reaches our code. Qt documents an exception thrown out of a slot
// as undefined behaviour, so every slot that can fail is connected through `guarded`: the German
// message is reported here, through the message door, and the event loop goes on untouched.
//
//   connect(button, &QPushButton::clicked, this, globalf::guarded(this, &TForm::OK_ButtonClick));
//   connect(action, &QAction::triggered, this, globalf::guarded([this] { ... }));
namespace globalf {

namespace detail {

// Calls `work` with as many of the signal's leading arguments as it takes, as Qt does.
template <std::size_t N, class Work, class Tuple>
void callLeading(Work &work, Tuple &args)
{
    auto invocable = []<std::size_t... I>(std::index_sequence<I...>)
    {
        return std::is_invocable_v<Work &, std::tuple_element_t<I, Tuple>...>;
    };
    if constexpr (invocable(std::make_index_sequence<N>{}))
        [&]<std::size_t... I>(std::index_sequence<I...>)
        {
            std::invoke(work, std::get<I>(args)...);
        }
    (std::make_index_sequence<N>{});
    else if constexpr (N > 0) callLeading<N - 1>(work, args);
    else static_assert(N > 0, "the slot takes none of the signal's arguments");
}

template <class Work, class... Args>
void runGuarded(Work &work, Args &&...args)
{
    try {
        auto all = std::forward_as_tuple(std::forward<Args>(args)...);
        callLeading<sizeof...(Args)>(work, all);
    } catch (const std::exception &error) {
        ReportException(error);
    } catch (...) {
        ReportUnknownException();
    }
}

// A member slot bound to its object, callable only with arguments the slot takes.
template <class Object, class Slot>
struct BoundSlot {
    Object *object;
    Slot slot;
    template <class... Args>
    auto operator()(Args &&...args) const -> decltype(std::invoke(slot, object, std::forward<Args>(args)...))
    {
        return std::invoke(slot, object, std::forward<Args>(args)...);
    }
};

} // namespace detail

template <class Work>
auto guarded(Work work)
{
    return [work = std::move(work)](auto &&...args) mutable -> void {
        detail::runGuarded(work, std::forward<decltype(args)>(args)...);
    };
}

template <class Object, class Slot>
auto guarded(Object *object, Slot slot)
{
    return guarded(detail::BoundSlot<Object, Slot>{object, slot});
}

} // namespace globalf

} // namespace velm
