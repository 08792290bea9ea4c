// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Each of the MMS side's dialogs exists at most once at a time: the class
// keeps its one instance, set while it lives, and a command that finds it set
// does nothing.

template<typename T>
class TSingleInstance
{
public:
    // The living instance, or null. (Kept as the base: while the base is
    // made and unmade, the object is no T yet or any more.)
    static T *Instance() { return s_instance ? static_cast<T *>(s_instance) : nullptr; }

protected:
    TSingleInstance() { s_instance = this; }
    ~TSingleInstance()
    {
        if (s_instance == this)
            s_instance = nullptr;
    }

private:
    static inline TSingleInstance *s_instance = nullptr;
};
