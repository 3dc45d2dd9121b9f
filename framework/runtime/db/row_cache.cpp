#include "framework/runtime/db/row_cache.h"

#include <cstring>

namespace Talvik {

namespace {

unsigned char FoldAscii(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// Compares with ASCII letters folded; the trail byte of a GBK pair is compared as it
// stands, since it may look like a letter.
bool SameNameFolded(const std::string& column, const char* name) {
    const size_t length = std::strlen(name);
    if (column.size() != length)
        return false;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char a = static_cast<unsigned char>(column[i]);
        const unsigned char b = static_cast<unsigned char>(name[i]);
        if (a >= 0x81 && i + 1 < length) {
            if (a != b || column[i + 1] != name[i + 1])
                return false;
            ++i;
            continue;
        }
        if (FoldAscii(a) != FoldAscii(b))
            return false;
    }
    return true;
}

// What a kept row holds, roughly: its cells and their texts.
size_t RowBytes(const std::vector<DbCell>& row) {
    size_t bytes = sizeof row + row.size() * sizeof(DbCell);
    for (const DbCell& cell : row)
        bytes += cell.text.capacity();
    return bytes;
}

}  // namespace

RowCache::RowCache(std::unique_ptr<RowSource> source)
    : source_(std::move(source)), columns_(&source_->Columns()) {
    keeping_ = !source_->Scrollable();
    IndexNames();
    Load();
}

RowCache::~RowCache() {
    if (source_ != nullptr)
        source_->Close();
}

int RowCache::Find(const char* name) const {
    const int count = ColumnCount();
    for (int i = 0; i < count; ++i) {
        if (Column(i).name == name)
            return i;
    }
    for (int i = 0; i < count; ++i) {
        if (SameNameFolded(Column(i).name, name))
            return i;
    }
    return -1;
}

void RowCache::IndexNames() {
    const int count = ColumnCount();
    firstOfName_.assign(static_cast<size_t>(count), 0);
    namesUnique_ = true;
    for (int i = 0; i < count; ++i) {
        int first = i;
        for (int j = 0; j < i; ++j) {
            if (Column(j).name == Column(i).name) {
                first = j;
                break;
            }
        }
        firstOfName_[static_cast<size_t>(i)] = first;
        namesUnique_ = namesUnique_ && first == i;
    }
    cells_.resize(static_cast<size_t>(count));
}

void RowCache::Load() {
    atEnd_ = !source_->Fetch(&cells_);
    current_ = &cells_;
    if (keeping_ && !atEnd_)
        Keep();
}

void RowCache::Keep() {
    keptBytes_ += RowBytes(cells_);
    if (keptBytes_ > kKeptBytes) {
        // Too large to keep: from here on the cursor only goes forward.
        keeping_ = false;
        kept_.clear();
        kept_.shrink_to_fit();
        return;
    }
    kept_.push_back(cells_);
    position_ = kept_.size() - 1;
    current_ = &kept_.back();
}

void RowCache::Next() {
    onFirstRow_ = false;
    if (keeping_ && position_ + 1 < kept_.size()) {
        current_ = &kept_[++position_];
        return;
    }
    Load();
}

void RowCache::Rewind() {
    onFirstRow_ = true;
    if (keeping_) {
        // Every row since the first is here: move without asking the source.
        position_ = 0;
        atEnd_ = kept_.empty();
        current_ = atEnd_ ? &cells_ : &kept_.front();
        return;
    }
    source_->Rewind();
    // A statement run again may describe its columns anew.
    columns_ = &source_->Columns();
    IndexNames();
    keeping_ = !source_->Scrollable();
    keptBytes_ = 0;
    Load();
}

void RowCache::Close() {
    source_->Close();
    kept_.clear();
    keeping_ = false;
    current_ = &cells_;
    atEnd_ = true;
}

}  // namespace Talvik
