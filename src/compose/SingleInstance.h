// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Each of the MMS side's dialogs exists at most once at a time: the class
// keeps its one instance, set while it lives, and a command that finds it set
// does nothing.

template<typename T>
class TSingleInstance
{
public:
    static T *Instance() { return s_instance; }

protected:
    TSingleInstance() { s_instance = static_cast<T *>(this); }
    ~TSingleInstance()
    {
        if (s_instance == static_cast<T *>(this))
            s_instance = nullptr;
    }

private:
    static inline T *s_instance = nullptr;
};
