/*
 * Keeps one notice's fields and moves them between a database row, the client record and the logic
 * database server's statements. DBRead fills the object from a row of the direct connection, while
 * Insert and Delete send statements keyed by id. Only Insert tells players anything.
 */
#include "game/services/notice.h"

#include <utility>

#include "framework/foundation/quote_sql.h"
#include "framework/foundation/singleton.h"
#include "framework/runtime/db/s_recordset.h"
#include "game/core/logic/em_logic.h"
#include "game/core/peers/db_interface.h"
#include "game/services/notice_manager.h"
#include "game/services/zone_scope.h"

Notice::Notice(int id, int quhao, std::string title, std::string text)
    : id_(id), quhao_(quhao), title_(std::move(title)), text_(std::move(text)) {}

void Notice::DBRead(Talvik::SRecordset& row) {
    id_ = row.ToNumber<int>("id");
    quhao_ = row.ToNumber<int>("quhao");
    title_ = row.ToString("title");
    text_ = row.ToString("text");
}

Talvik::Data Notice::ToData() const {
    Talvik::Data d;
    d["id"] = id_;
    d["title"] = title_;
    d["text"] = text_;
    return d;
}

bool Notice::Insert() const {
    // Title and text go through QuoteSql before they fill the %s slots; id and zone fill the %d
    // slots as plain numbers.
    if (!Talvik::SSingleton<DBInterface>::Instance()->Exec(
            "insert into NoticeManager(id,quhao,title,text) values(%d,%d,%s,%s)", id_, quhao_,
            Talvik::QuoteSql(title_).c_str(), Talvik::QuoteSql(text_).c_str())) {
        return false;
    }
    // The client asks for the list again when told.
    PushToZone(quhao_, emLogic_NoticeManager, NoticeManager::QZ_C_NOTICE_ADDED, nullptr);
    return true;
}

void Notice::Delete() const {
    Talvik::SSingleton<DBInterface>::Instance()->Exec("delete from NoticeManager where id=%d", id_);
}
