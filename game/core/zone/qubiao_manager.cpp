#include "game/core/zone/qubiao_manager.h"

#include <cinttypes>
#include <cstdint>

#include "framework/foundation/print_sys.h"
#include "framework/foundation/quote_sql.h"
#include "framework/foundation/singleton.h"
#include "framework/foundation/tools.h"
#include "framework/runtime/db/s_connection.h"
#include "framework/runtime/db/s_recordset.h"
#include "game/core/peers/db_interface.h"
#include "game/core/player/player_manager.h"

namespace {

bool InBounds(int64_t quhao) {
    return quhao >= QubiaoManager::kMinQu && quhao <= QubiaoManager::kMaxQu;
}

// Not empty, at most 50 bytes, GBK, and without " (a stored text in the Lua-style form
// the gates and clients read has no way to hold one).
bool NameAllowed(const std::string& name) {
    return !name.empty() && name.size() <= QubiaoManager::kMaxNameBytes &&
           name.find('\0') == std::string::npos && Talvik::Tools::IsGBK(name.c_str()) != 0 &&
           name.find('"') == std::string::npos;
}

}  // namespace

QubiaoManager::QubiaoManager() : QubiaoManager(Talvik::SSingleton<DBInterface>::Instance()) {}

QubiaoManager::QubiaoManager(DBInterface* db) : db_(db) {}

void QubiaoManager::Load() {
    Load(Talvik::SSingleton<Talvik::SConnection>::Instance());
}

void QubiaoManager::Load(Talvik::SConnection* connection) {
    Talvik::SRecordset all = connection->Exec("select * from QuBiao");
    while (all.NotEnd()) {
        // Read wide first, so a stored number past int is named in the print, not failed.
        const int64_t yuanshiquhao = all.ToNumber<int64_t>("yuanshiquhao");
        if (!InBounds(yuanshiquhao)) {
            Talvik::Printer()->Print("QubiaoManager::Load 跳过区号超出范围(1-999)的区,%" PRId64,
                                     yuanshiquhao);
            all.Next();
            continue;
        }
        stQu& qu = qus_[static_cast<int>(yuanshiquhao)];
        qu.name = all.ToString("name");
        qu.xianshibiaozhi = all.ToNumber<int>("xianshibiaozhi");
        qu.quhao = all.ToNumber<int>("quhao");
        all.Next();
    }
}

bool QubiaoManager::IsExist(int yuanshiquhao) const {
    return qus_.count(yuanshiquhao) != 0;
}

bool QubiaoManager::IsMainQu(int quhao) const {
    const stQu* qu = GetQu(quhao);
    return qu != nullptr && qu->quhao == quhao;
}

const stQu* QubiaoManager::GetQu(int yuanshiquhao) const {
    auto found = qus_.find(yuanshiquhao);
    return found == qus_.end() ? nullptr : &found->second;
}

std::string QubiaoManager::GetName(int yuanshiquhao) const {
    const stQu* qu = GetQu(yuanshiquhao);
    return qu == nullptr ? std::string() : qu->name;
}

std::set<int> QubiaoManager::GetAllQu() const {
    std::set<int> out;
    for (const auto& [number, qu] : qus_) {
        out.insert(qu.quhao);
    }
    return out;
}

void QubiaoManager::SetXianShiBiaoZhi(int yuanshiquhao, int xianshibiaozhi) {
    auto found = qus_.find(yuanshiquhao);
    if (found == qus_.end() || found->second.xianshibiaozhi == xianshibiaozhi) {
        return;
    }
    found->second.xianshibiaozhi = xianshibiaozhi;
    db_->Exec("update QuBiao set xianshibiaozhi=%d where yuanshiquhao=%d", xianshibiaozhi,
              yuanshiquhao);
    Talvik::Data message;
    message["quhao"] = yuanshiquhao;
    message["xianshibiaozhi"] = xianshibiaozhi;
    Broadcast(QZ_GG_SET_XIANSHIBIAOZHI, message);
}

int QubiaoManager::AddQu(int quhao, const std::string& name, int xianshibiaozhi) {
    if (!InBounds(quhao)) {
        Talvik::Printer()->Print("QubiaoManager::AddQu 错误3,增加新区,区号超出范围(1-999),%d",
                                 quhao);
        return 1;
    }
    if (!NameAllowed(name)) {
        return 1;
    }
    // The first record, in ascending order, that matches either test decides.
    for (const auto& [number, qu] : qus_) {
        if (number == quhao) {
            Talvik::Printer()->Print("QubiaoManager::AddQu 错误1,增加新区,区号重复,%d", quhao);
            return 2;
        }
        if (qu.name == name) {
            Talvik::Printer()->Print("QubiaoManager::AddQu 错误2,增加新区,名字重复,%s",
                                     name.c_str());
            return 3;
        }
    }
    qus_[quhao] = stQu{name, xianshibiaozhi, quhao};
    db_->Exec("insert into QuBiao(yuanshiquhao,name,xianshibiaozhi,quhao) values(%d,%s,%d,%d)",
              quhao, Talvik::QuoteSql(name).c_str(), xianshibiaozhi, quhao);
    Talvik::Data message;
    message["quhao"] = quhao;
    message["name"] = name;
    message["xianshibiaozhi"] = xianshibiaozhi;
    Broadcast(QZ_GG_ADD_QU, message);
    return 0;
}

int QubiaoManager::HeQu(int from, int to) {
    if (!IsExist(from) || !IsExist(to)) {
        Talvik::Printer()->Print("QubiaoManager::HeQu 错误1");
        return 1;
    }
    if (!IsMainQu(from) || !IsMainQu(to)) {
        Talvik::Printer()->Print("QubiaoManager::HeQu 错误2");
        return 2;
    }
    // A zone merged into itself would have the managers drop its notices and
    // announcements as if they had moved elsewhere.
    if (from == to) {
        Talvik::Printer()->Print("QubiaoManager::HeQu 错误3,不能合并到自身,%d", from);
        return 2;
    }
    PlayerManager* players = Talvik::SSingleton<PlayerManager>::Instance();
    for (auto& [number, qu] : qus_) {
        if (qu.quhao != from) {
            continue;
        }
        qu.quhao = to;
        db_->Exec("update QuBiao set quhao=%d where yuanshiquhao=%d", to, number);
        // A zone merged into from earlier has its players filed under from already: its
        // call moves nothing and its statement changes no rows.
        players->HeQu(number, to);
    }
    return 0;
}

void QubiaoManager::Broadcast(int type, Talvik::Data& data) {
    // The gate manager sets this while it lives; before start-up makes it no gate is up.
    if (broadcast_) {
        broadcast_(type, data);
    }
}
