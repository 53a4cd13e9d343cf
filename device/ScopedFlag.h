#pragma once

#include <type_traits>

// Gives a flag a value for the life of the guard, then puts back the value it held before: a
// section nested in another of its kind leaves the outer one as it found it.
template <typename T> class ScopedFlag {
public:
    ScopedFlag(T& flag, std::type_identity_t<T> value) : Flag(flag), Saved(flag) { Flag = value; }
    ~ScopedFlag() { Flag = Saved; }
    ScopedFlag(const ScopedFlag&) = delete;
    ScopedFlag& operator=(const ScopedFlag&) = delete;

private:
    T& Flag;
    const T Saved;
};
