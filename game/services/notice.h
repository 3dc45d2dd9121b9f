#pragma once
// One operator's notice: a title and a text for one zone, or for every zone (quhao 0).
// Owned by the NoticeManager; saved through the logic database server. Main thread only.

#include <string>

#include "framework/foundation/data.h"

namespace Talvik {
class SRecordset;
}

class Notice {
  public:
    Notice() = default;
    Notice(int id, int quhao, std::string title, std::string text);

    // The current row of NoticeManager: id, quhao, title, text. A value that does not
    // read throws "DB Error".
    void DBRead(Talvik::SRecordset& row);
    // {"id", "title", "text"}: what clients see; the zone stays here.
    Talvik::Data ToData() const;
    // Stores the notice, then tells the online players it concerns (kind 2, no data);
    // false, nobody told, when its row cannot be sent (past one frame).
    bool Insert() const;
    // Removes the stored notice; nobody is told.
    void Delete() const;

    int GetId() const { return id_; }
    int GetQuhao() const { return quhao_; }
    const std::string& GetTitle() const { return title_; }
    const std::string& GetText() const { return text_; }

  private:
    int id_ = 0;
    int quhao_ = 0;
    std::string title_;
    std::string text_;
};
