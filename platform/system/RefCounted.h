// The reference count of the platform layer's objects: AddRef and Release
// over an atomic count that starts at one (the creator's reference); the
// last Release deletes the object. An object that answers for several
// interfaces names them all, and the one count serves each of them.
#pragma once
#include <atomic>
#include "platform/system/Win32.h"

template <class... Interfaces>
class RefCounted : public Interfaces... {
public:
    ULONG AddRef() override { return ++m_Refs; }
    ULONG Release() override {
        ULONG left = --m_Refs;
        if (left == 0) delete this;
        return left;
    }

private:
    std::atomic<ULONG> m_Refs{1};
};
