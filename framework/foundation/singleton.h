#pragma once
// Process-wide objects: one instance per (class, number), created on first use and
// deleted at exit in reverse order of first use. Main thread at start-up; no lock
// guards the first call beyond the language's initialisation of the holder.

namespace Talvik {

template <class T, int N = -1>
class SSingleton {
  public:
    static T* Instance() {
        // The holder is registered for destruction at its first construction, so a
        // singleton first used inside another's constructor is destroyed before it.
        static SSingleton holder;
        if (holder.instance_ == nullptr) {
            holder.instance_ = new T;
        }
        return holder.instance_;
    }

    SSingleton(const SSingleton&) = delete;
    SSingleton& operator=(const SSingleton&) = delete;

    virtual ~SSingleton() {
        delete instance_;
        instance_ = nullptr;
    }

  private:
    SSingleton() = default;

    T* instance_ = nullptr;
};

}  // namespace Talvik
