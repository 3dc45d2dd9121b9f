#pragma once
// The cursor's state, shared by every copy of one SRecordset: the row source and the
// current row, read whole from the source right after each move (a driver may refuse
// a second read of a column), so every reader serves from here. Finds columns by name.
// Main thread only.

#include <memory>
#include <vector>

#include "framework/runtime/db/row_source.h"

namespace Talvik {

class RowCache {
  public:
    // Stands on the first row, or at the end for an empty result. Throws DbError.
    explicit RowCache(std::unique_ptr<RowSource> source);
    ~RowCache();
    RowCache(const RowCache&) = delete;
    RowCache& operator=(const RowCache&) = delete;

    int ColumnCount() const { return static_cast<int>(columns_->size()); }
    const DbColumn& Column(int i) const { return (*columns_)[static_cast<size_t>(i)]; }
    // The position of the first column of that name: the exact bytes first, then with
    // ASCII letters folded (not inside GBK characters); -1 when there is none.
    int Find(const char* name) const;
    // The position of the first column named as column i.
    int FirstOfName(int i) const { return firstOfName_[static_cast<size_t>(i)]; }
    bool NamesUnique() const { return namesUnique_; }

    bool IsOpen() const { return source_ != nullptr && source_->IsOpen(); }
    bool AtEnd() const { return atEnd_; }
    bool OnFirstRow() const { return onFirstRow_; }
    // Requires: not at the end.
    const DbCell& Cell(int i) const { return cells_[static_cast<size_t>(i)]; }
    // The source's place of the cell for messages, "" when it has none.
    std::string Where(int i) const { return source_->Where(i); }

    // Each throws DbError when the source fails.
    void Next();
    void Rewind();
    void Close();

  private:
    void Load();
    void IndexNames();

    std::unique_ptr<RowSource> source_;
    const std::vector<DbColumn>* columns_;
    std::vector<int> firstOfName_;
    bool namesUnique_ = true;
    std::vector<DbCell> cells_;
    bool atEnd_ = true;
    bool onFirstRow_ = true;
};

}  // namespace Talvik
