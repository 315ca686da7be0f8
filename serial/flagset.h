// A set of the bits of a flag enum, so that event masks, flush requests and the flow flag word
// are typed instead of bare integers. The set's value is the bitwise or of its members' values.
#pragma once

#include <initializer_list>
#include <type_traits>

namespace vx {

template <typename E>
class FlagSet {
public:
    using Bits = std::underlying_type_t<E>;

    constexpr FlagSet() = default;
    constexpr FlagSet(E member) : bits_(static_cast<Bits>(member)) {}
    constexpr FlagSet(std::initializer_list<E> members) {
        for (E m : members) bits_ |= static_cast<Bits>(m);
    }
    // Every bit is kept, also those that name no member.
    static constexpr FlagSet FromBits(Bits bits) {
        FlagSet s;
        s.bits_ = bits;
        return s;
    }

    constexpr Bits ToBits() const { return bits_; }
    constexpr bool Empty() const { return bits_ == 0; }
    constexpr bool Contains(E member) const {
        return (bits_ & static_cast<Bits>(member)) == static_cast<Bits>(member);
    }
    constexpr FlagSet& Add(E member) {
        bits_ |= static_cast<Bits>(member);
        return *this;
    }
    constexpr FlagSet& Remove(E member) {
        bits_ &= static_cast<Bits>(~static_cast<Bits>(member));
        return *this;
    }

    constexpr FlagSet& operator|=(FlagSet other) {
        bits_ |= other.bits_;
        return *this;
    }
    friend constexpr FlagSet operator|(FlagSet a, FlagSet b) { return a |= b; }
    friend constexpr FlagSet operator&(FlagSet a, FlagSet b) { return FromBits(a.bits_ & b.bits_); }
    friend constexpr bool operator==(FlagSet a, FlagSet b) = default;

private:
    Bits bits_ = 0;
};

// Lets `E::A | E::B` make a FlagSet<E>; a flag enum opts in with a specialisation.
template <typename E>
struct IsFlagEnum : std::false_type {};

template <typename E>
requires IsFlagEnum<E>::value constexpr FlagSet<E> operator|(E a, E b) {
    return FlagSet<E>(a) | FlagSet<E>(b);
}

}  // namespace vx
