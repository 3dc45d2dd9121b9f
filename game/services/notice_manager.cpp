/*
 * Holds the operators' notices in an id-ordered map of owned Notice objects and mirrors each
 * change in storage. Insert checks the text, takes the next id and stores the row before the map
 * keeps the object; Trim then cuts the zone back to the configured limit. Delete and zone merges
 * remove notices by id through the same path. Clients read the list through OnMessage, which
 * answers with GetNotices for the player's zone.
 */
#include "game/services/notice_manager.h"

#include <cstdint>
#include <vector>

#include "framework/foundation/print_sys.h"
#include "framework/foundation/singleton.h"
#include "framework/foundation/tools.h"
#include "framework/runtime/db/s_connection.h"
#include "framework/runtime/db/s_recordset.h"
#include "game/core/core_settings.h"
#include "game/core/player/player.h"
#include "game/modules/player/base_info.h"
#include "game/services/zone_scope.h"

namespace {

// Used for both title and text. It refuses an empty string, one with an embedded NUL (IsGBK sees
// only c_str, which stops at the NUL), and one that IsGBK rejects.
bool IsNoticeText(const std::string& text) {
    return !text.empty() && text.find('\0') == std::string::npos &&
           Talvik::Tools::IsGBK(text.c_str()) != 0;
}

// "def_notice_single", checked at start-up; a negative limit counts as 0.
int64_t NoticeLimit() {
    // For example, a setting of -3 gives 0, which Trim treats as no notices allowed for a zone.
    const int64_t limit = SettingNumber("def_notice_single");
    return limit < 0 ? 0 : limit;
}

}  // namespace

void NoticeManager::DBRead() {
    DBRead(Talvik::SSingleton<Talvik::SConnection>::Instance());
}

void NoticeManager::DBRead(Talvik::SConnection* connection) {
    Talvik::SRecordset rows = connection->Exec("select * from NoticeManager");
    while (rows.NotEnd()) {
        auto notice = std::make_unique<Notice>();
        notice->DBRead(rows);
        const int id = notice->GetId();
        notices_[id] = std::move(notice);
        rows.Next();
    }
}

void NoticeManager::OnMessage(Player* player, int protocol, Talvik::Data& d) {
    if (protocol == C_QZ_GET_NOTICE_KIND) {
        C_QZ_GET_NOTICE(player, d);
    }
}

void NoticeManager::HeQu(int from, int /*to*/) {
    for (int id : IdsOfZone(notices_, from)) {
        Delete(id);
    }
}

bool NoticeManager::Insert(int quhao, const std::string& title, const std::string& text) {
    if (!IsNoticeText(title)) {
        Talvik::Printer()->PrintLog("NoticeManager::Insert 错误1");
        return false;
    }
    if (!IsNoticeText(text)) {
        Talvik::Printer()->PrintLog("NoticeManager::Insert 错误2");
        return false;
    }
    // Ids of deleted notices above the largest one left are given out again.
    const int id = notices_.empty() ? 1 : notices_.rbegin()->first + 1;
    auto notice = std::make_unique<Notice>(id, quhao, title, text);
    if (!notice->Insert()) {
        // Its row cannot be sent (past one frame): nothing kept, pushed or answered.
        Talvik::Printer()->PrintLog("NoticeManager::Insert 错误3");
        return false;
    }
    notices_[id] = std::move(notice);
    if (quhao != 0) {
        Trim(quhao);
    }
    return true;
}

void NoticeManager::Trim(int quhao) {
    // Ascending id: the oldest first. The limit is read again before each comparison.
    const std::vector<int> ids = IdsOfZone(notices_, quhao);
    int64_t count = static_cast<int64_t>(ids.size());
    for (int oldest : ids) {
        if (count <= NoticeLimit()) {
            break;
        }
        Delete(oldest);
        --count;
    }
}

void NoticeManager::Delete(int id) {
    const auto found = notices_.find(id);
    if (found == notices_.end()) {
        return;
    }
    // The stored row goes before the map entry, because erasing destroys the Notice whose id the
    // statement uses.
    found->second->Delete();
    notices_.erase(found);
}

Talvik::Data NoticeManager::GetNotices(int quhao) const {
    Talvik::Data list;
    list.SetType(Talvik::DATA_TABLE);
    for (const auto& [id, notice] : notices_) {
        if (notice->GetQuhao() == 0 || notice->GetQuhao() == quhao) {
            list.Push(notice->ToData());
        }
    }
    return list;
}

void NoticeManager::C_QZ_GET_NOTICE(Player* player, Talvik::Data& /*d*/) {
    const BaseInfo* base = player->GetLogic<BaseInfo>();
    // A player without a BaseInfo counts as zone 0, so only the notices for every zone match.
    Talvik::Data list = GetNotices(base != nullptr ? base->GetQuhao() : 0);
    SendToClient(player, QZ_C_GET_NOTICE_KIND, list);
}
