#pragma once
// The cursor's state, shared by every copy of one SRecordset: the row source and the
// current row, read whole from the source right after each move (a driver may refuse
// a second read of a column), so every reader serves from here. Finds columns by name.
// Main thread only; no lock.
//
// A database statement's cursor is forward-only, so to move back to its first row the
// cache keeps the rows passed, up to kKeptBytes; a result larger than that is not
// kept (whole-table reads stream) and moving back runs the statement again.

#include <memory>
#include <vector>

#include "framework/runtime/db/row_source.h"

namespace Talvik {

class RowCache {
  public:
    // What the rows kept for moving back may hold, estimated from cells and texts.
    static constexpr size_t kKeptBytes = 1 << 20;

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
    const DbCell& Cell(int i) const { return (*current_)[static_cast<size_t>(i)]; }
    // The source's place of the cell for messages, "" when it has none.
    std::string Where(int i) const { return source_->Where(i); }

    // Each throws DbError when the source fails.
    void Next();
    // Back to the first row: from the kept rows, or from the source when it scrolls or
    // when the rows passed were too many to keep (the statement then runs again).
    void Rewind();
    void Close();

  private:
    void Load();
    void Keep();
    void IndexNames();

    std::unique_ptr<RowSource> source_;
    const std::vector<DbColumn>* columns_;
    std::vector<int> firstOfName_;
    bool namesUnique_ = true;
    std::vector<DbCell> cells_;
    // The rows from the first on while keeping_; position_ is the current one's index.
    std::vector<std::vector<DbCell>> kept_;
    size_t keptBytes_ = 0;
    size_t position_ = 0;
    bool keeping_ = false;
    const std::vector<DbCell>* current_ = &cells_;
    bool atEnd_ = true;
    bool onFirstRow_ = true;
};

}  // namespace Talvik
