#pragma once
// A console command's binding: runs one member function of its object with the command's
// argument words. Registered commands own their binders; queued command messages only
// name them. Called on the main thread (ordinary commands) or the console thread
// (immediate ones); no lock of its own.

#include <string>
#include <vector>

namespace Talvik {

class SCmdBind {
  public:
    SCmdBind() = default;
    SCmdBind(const SCmdBind&) = delete;
    SCmdBind& operator=(const SCmdBind&) = delete;
    virtual ~SCmdBind() = default;

    virtual void Call(std::vector<std::string>& /*words*/) {}
    // The object whose member runs; null in the base.
    virtual const void* Object() const { return nullptr; }
};

template <class T, class Fun>
class SCmdRealBind : public SCmdBind {
  public:
    SCmdRealBind(T* object, Fun fun) : object_(object), fun_(fun) {}

    void Call(std::vector<std::string>& words) override { (object_->*fun_)(words); }
    const void* Object() const override { return object_; }

  private:
    T* object_;
    Fun fun_;
};

}  // namespace Talvik
