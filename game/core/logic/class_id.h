#pragma once
// Run-time class ids of the logic tree, by which one module finds a sibling module of the
// same player (LogicCast, PLogicManager::GetLogic). Ids are handed out 0, 1, 2, ... in
// the order the classes first ask for theirs; they never leave the process.
// Any thread: the counter's addition is atomic.

#include <atomic>

class ClassIdCounter {
  public:
    static ClassIdCounter* Instance();

    // Adds 1 and returns the value before the addition.
    int Next() { return value_.fetch_add(1); }

  private:
    ClassIdCounter() = default;

    std::atomic<int> value_{0};
};

// Gives a logic class its own class id: a StaticClassId taken once from the counter on
// first call, ClassId returning it, and IsKindOf answering for the class and then for
// Base, so IsKindOf follows the inheritance chain. Put it in the public part of the class.
#define LOGIC_CLASS_ID(Class, Base)                                \
    static int StaticClassId() {                                   \
        static const int id = ClassIdCounter::Instance()->Next();  \
        return id;                                                 \
    }                                                              \
    int ClassId() const override {                                 \
        return Class::StaticClassId();                             \
    }                                                              \
    bool IsKindOf(int id) const override {                         \
        return id == Class::StaticClassId() || Base::IsKindOf(id); \
    }
