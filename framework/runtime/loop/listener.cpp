/*
 * Binds the listener to a console: construction registers "quit" with alias "q" bound to this
 * object, destruction withdraws it, and OnQuit runs the application's Stop before ending the main
 * loop.
 */
#include "framework/runtime/loop/listener.h"

#include "framework/foundation/singleton.h"
#include "framework/runtime/loop/kong_zhi_tai.h"
#include "framework/runtime/loop/main_thread.h"

namespace Talvik {

Listener::Listener()
    : Listener(SSingleton<KongZhiTai>::Instance(), SSingleton<MainThread>::Instance()) {}

Listener::Listener(KongZhiTai* console, MainThread* loop) : console_(console), loop_(loop) {
    console_->AddCommand("quit", "退出", this, &Listener::OnQuit, 0, "q");
}

Listener::~Listener() {
    console_->RemoveCommands(this);
}

void Listener::OnQuit(std::vector<std::string>& /*words*/) {
    Stop();
    loop_->Stop();
}

}  // namespace Talvik
