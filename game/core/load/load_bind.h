#pragma once
// A callback waiting for a player load (SLoadBind) and the one bound to an owner object's
// member function (SLoadRealBind<T>). The binder keeps a copy of the caller's data and
// hands it back with the player. Main thread only; no lock.

#include "framework/foundation/data.h"

class Player;

class SLoadBind {
  public:
    SLoadBind() = default;
    virtual ~SLoadBind() = default;
    SLoadBind(const SLoadBind&) = delete;
    SLoadBind& operator=(const SLoadBind&) = delete;

    // The load ended: the player, or null when it does not exist.
    virtual void Call(Player* /*player*/) {}
    // The load failed (the logic database server answered an error, not "not found"):
    // whether the player exists is unknown. By default the waiter sees the player missing;
    // a waiter that would create the player when it is missing (the login) must not, and
    // drops its request instead (SLoadRealBind with an error member function).
    virtual void OnLoadError() { Call(nullptr); }

    // Keeps a copy of the data when one is given.
    void SetData(const Talvik::Data* data) {
        if (data != nullptr) {
            data_ = *data;
        }
    }
    const Talvik::Data& GetData() const { return data_; }

  protected:
    Talvik::Data data_;
};

template <class T>
class SLoadRealBind : public SLoadBind {
  public:
    using Function = void (T::*)(Player*, Talvik::Data);
    // Called instead of fn when the load failed; gets the stored data.
    using ErrorFunction = void (T::*)(Talvik::Data);

    SLoadRealBind(T* owner, Function fn, ErrorFunction onError)
        : owner_(owner), fn_(fn), onError_(onError) {}

    // A new binder on the heap; the caller owns it.
    static SLoadRealBind* Create(T* owner, Function fn, ErrorFunction onError = nullptr) {
        return new SLoadRealBind(owner, fn, onError);
    }

    void Call(Player* player) override { (owner_->*fn_)(player, data_); }
    void OnLoadError() override {
        if (onError_ == nullptr) {
            SLoadBind::OnLoadError();
            return;
        }
        (owner_->*onError_)(data_);
    }

  private:
    T* owner_;
    Function fn_;
    ErrorFunction onError_;
};
