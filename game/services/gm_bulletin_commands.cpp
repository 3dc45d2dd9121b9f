// Scrolling announcements and notices.
#include <cstdint>
#include <string>

#include "framework/foundation/singleton.h"
#include "framework/foundation/tools.h"
#include "game/core/zone/qubiao_manager.h"
#include "game/services/gm_commands.h"
#include "game/services/gm_request.h"
#include "game/services/notice_manager.h"
#include "game/services/paomadeng_manager.h"

using gm_request::Int;
using gm_request::Text;

namespace {

// Zone 0 is every zone; any other must be a zone not merged away.
bool IsTargetZone(int quhao) {
    return quhao == 0 || Talvik::SSingleton<QubiaoManager>::Instance()->IsMainQu(quhao);
}

// Refuses empty text and text that Tools::IsGBK reports as not GBK (a return of zero).
bool IsShownText(const std::string& text) {
    return !text.empty() && Talvik::Tools::IsGBK(text.c_str()) != 0;
}

}  // namespace

void addpaomadeng::Run(Talvik::Data& request) {
    const int quhao = Int(request, "quhao");
    const std::string text = Text(request, "text");
    // Any refusal here answers the generic error "1" with code -1 before a manager is touched, so
    // nothing is stored.
    if (!IsTargetZone(quhao) || !IsShownText(text)) {
        Error("1", -1);
        return;
    }
    // A start or end that is not date text is refused there, nothing stored.
    const PaomadengManager::InsertResult result =
        Talvik::SSingleton<PaomadengManager>::Instance()->Insert(
            quhao, text, Text(request, "starttime"), Text(request, "endtime"),
            Int(request, "minute"));
    // Any result other than kInsertDone, such as a refused start or end text, gets the same
    // generic error.
    if (result != PaomadengManager::kInsertDone) {
        Error("1", -1);
        return;
    }
    Success(nullptr);
}

void deletepaomadeng::Run(Talvik::Data& request) {
    // The id is not checked: a missing or non-number id reads as 0 and is still passed to Delete,
    // and the reply is success whatever Delete did.
    Talvik::SSingleton<PaomadengManager>::Instance()->Delete(Int(request, "id"));
    Success(nullptr);
}

void addnotice::Run(Talvik::Data& request) {
    const int quhao = Int(request, "quhao");
    const std::string title = Text(request, "title");
    const std::string text = Text(request, "text");
    if (!IsTargetZone(quhao) || !IsShownText(title) || !IsShownText(text)) {
        Error("1", -1);
        return;
    }
    // The insert trims the zone to this limit.
    int64_t limit = 0;
    // A missing or out-of-range def_notice_single has already been answered by NumberSetting, so
    // this returns without a second reply.
    if (!NumberSetting("def_notice_single", &limit)) {
        return;
    }
    // A false return from Insert gets the generic error.
    if (!Talvik::SSingleton<NoticeManager>::Instance()->Insert(quhao, title, text)) {
        Error("1", -1);
        return;
    }
    Success(nullptr);
}

void deletenotice::Run(Talvik::Data& request) {
    Talvik::SSingleton<NoticeManager>::Instance()->Delete(Int(request, "id"));
    Success(nullptr);
}
