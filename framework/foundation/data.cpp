#include "framework/foundation/data.h"

#include <cstring>
#include <functional>
#include <string_view>
#include <utility>

namespace Talvik {

// Keys and values made by the table itself live in pairs carved from chunks that never
// move, so references stay valid and a table of n pairs costs O(log n) allocations.
// Objects handed in through Insert(Data*, Data*) stay the caller's allocations.
struct Data::Pair {
    Data key;
    Data value;
};

namespace {

constexpr size_t kFirstChunk = 4;
constexpr size_t kIndexFrom = 8;  // pairs before a table keeps a hash index

uint64_t MixNumber(int64_t key) {
    uint64_t z = static_cast<uint64_t>(key) + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

uint64_t HashString(const char* s, size_t n) {
    return std::hash<std::string_view>{}(std::string_view(s, n)) ^ 0x5bd1e9955bd1e995ull;
}

}  // namespace

struct Data::Table {
    struct Entry {
        Data* key;
        Data* value;
        bool separate;  // allocated by the caller of Insert, deleted one by one
    };

    std::vector<Entry> entries;
    std::vector<std::unique_ptr<Pair[]>> chunks;
    size_t chunkCap = 0;
    size_t chunkUsed = 0;
    int64_t maxNumberKey = 0;
    bool hasNumberKey = false;
    // Open-addressing index of entry positions + 1 (0 = empty slot); empty until the
    // table is large enough to be worth it.
    std::vector<uint32_t> index;

    ~Table() {
        for (const Entry& e : entries) {
            if (e.separate) {
                delete e.key;
                delete e.value;
            }
        }
    }

    Pair* NewPair() {
        if (chunkUsed == chunkCap) {
            chunkCap = chunkCap == 0 ? kFirstChunk : chunkCap * 2;
            chunks.emplace_back(new Pair[chunkCap]);
            chunkUsed = 0;
        }
        return &chunks.back()[chunkUsed++];
    }

    // Requires: the key is a number or a string not yet present.
    void Add(Data* key, Data* value, bool separateObjects) {
        entries.push_back({key, value, separateObjects});
        if (key->type_ == DATA_NUMBER) {
            if (!hasNumberKey || key->number_ > maxNumberKey)
                maxNumberKey = key->number_;
            hasNumberKey = true;
        }
        NoteAppended();
    }

    static uint64_t HashKey(const Data& key) {
        return key.type_ == DATA_NUMBER ? MixNumber(key.number_)
                                        : HashString(key.text_.data(), key.text_.size());
    }

    void IndexInsert(size_t position) {
        const size_t mask = index.size() - 1;
        size_t slot = HashKey(*entries[position].key) & mask;
        while (index[slot] != 0)
            slot = (slot + 1) & mask;
        index[slot] = static_cast<uint32_t>(position + 1);
    }

    void Rebuild(size_t capacity) {
        index.assign(capacity, 0);
        for (size_t i = 0; i < entries.size(); ++i)
            IndexInsert(i);
    }

    // Keeps the index at most half full once the table is large.
    void NoteAppended() {
        const size_t n = entries.size();
        if (index.empty()) {
            if (n >= kIndexFrom)
                Rebuild(64);
            return;
        }
        if (n * 2 > index.size()) {
            Rebuild(index.size() * 2);
        } else {
            IndexInsert(n - 1);
        }
    }

    template <class Match>
    Data* Find(uint64_t hash, Match&& match) const {
        if (index.empty()) {
            for (const Entry& e : entries) {
                if (match(*e.key))
                    return e.value;
            }
            return nullptr;
        }
        const size_t mask = index.size() - 1;
        for (size_t slot = hash & mask; index[slot] != 0; slot = (slot + 1) & mask) {
            const Entry& e = entries[index[slot] - 1];
            if (match(*e.key))
                return e.value;
        }
        return nullptr;
    }
};

Data::Data(const char* text) : type_(DATA_STRING) {
    if (text != nullptr)
        text_ = text;
}

Data::Data(const std::string& text) : type_(DATA_STRING), text_(text) {}

Data::Data(const Data& other) {
    CopyFrom(other);
}

Data::Data(Data&& other) noexcept {
    swap(other);
}

Data::~Data() {
    FreeTable();
}

Data& Data::operator=(const char* text) {
    Clear();
    type_ = DATA_STRING;
    if (text != nullptr)
        text_ = text;
    return *this;
}

Data& Data::operator=(const std::string& text) {
    // Copy first: the text may belong to this value.
    std::string copy(text);
    Clear();
    type_ = DATA_STRING;
    text_.swap(copy);
    return *this;
}

Data& Data::operator=(const Data& other) {
    Data copy(other);
    swap(copy);
    return *this;
}

Data& Data::operator=(Data&& other) noexcept {
    if (this != &other) {
        Data taken(std::move(other));
        swap(taken);
    }
    return *this;
}

void Data::swap(Data& other) noexcept {
    std::swap(type_, other.type_);
    std::swap(number_, other.number_);
    text_.swap(other.text_);
    std::swap(table_, other.table_);
}

void Data::FreeTable() {
    delete table_;
    table_ = nullptr;
}

void Data::SetType(int type) {
    Clear();
    type_ = type;
}

void Data::Clear() {
    type_ = DATA_NIL;
    number_ = 0;
    text_.clear();
    FreeTable();
}

void Data::ClearTable() {
    if (table_ == nullptr)
        return;
    FreeTable();
    number_ = 0;
}

void Data::MakeTable() {
    if (type_ != DATA_TABLE) {
        Clear();
        type_ = DATA_TABLE;
    }
}

Data::Table& Data::EnsureTable() {
    if (table_ == nullptr)
        table_ = new Table;
    return *table_;
}

void Data::CopyFrom(const Data& other) {
    type_ = other.type_;
    if (type_ == DATA_NUMBER) {
        number_ = other.number_;
    } else if (type_ == DATA_STRING) {
        text_ = other.text_;
    } else if (type_ == DATA_TABLE && other.table_ != nullptr) {
        // Keys of the source are unique already, so no scan is needed.
        for (const Table::Entry& e : other.table_->entries) {
            if (e.key->IsNil() || e.value->IsNil())
                continue;
            Table& t = EnsureTable();
            Pair* p = t.NewPair();
            p->value.CopyFrom(*e.value);
            p->key.CopyFrom(*e.key);
            t.Add(&p->key, &p->value, false);
            number_ += 2;
        }
    }
}

void Data::Append(Data* key, Data* value) {
    EnsureTable().Add(key, value, true);
    number_ += 2;
}

Data* Data::FindNumber(int64_t key) const {
    if (type_ != DATA_TABLE || table_ == nullptr)
        return nullptr;
    return table_->Find(MixNumber(key), [key](const Data& k) {
        return k.type_ == DATA_NUMBER && k.number_ == key;
    });
}

Data* Data::FindString(const char* key, size_t len) const {
    if (type_ != DATA_TABLE || table_ == nullptr)
        return nullptr;
    return table_->Find(HashString(key, len), [key, len](const Data& k) {
        return k.type_ == DATA_STRING && k.text_.size() == len &&
               std::memcmp(k.text_.data(), key, len) == 0;
    });
}

bool Data::HaveKey(const char* key) const {
    return key != nullptr && FindString(key, std::strlen(key)) != nullptr;
}

bool Data::HaveKey(const std::string& key) const {
    return FindString(key.data(), key.size()) != nullptr;
}

Data& Data::IndexNumber(int64_t key) {
    MakeTable();
    if (Data* found = FindNumber(key))
        return *found;
    Table& t = EnsureTable();
    Pair* p = t.NewPair();
    p->key.type_ = DATA_NUMBER;
    p->key.number_ = key;
    t.Add(&p->key, &p->value, false);
    number_ += 2;
    return p->value;
}

Data& Data::IndexString(const char* key, size_t len) {
    MakeTable();
    if (Data* found = FindString(key, len))
        return *found;
    Table& t = EnsureTable();
    Pair* p = t.NewPair();
    p->key.type_ = DATA_STRING;
    p->key.text_.assign(key, len);
    t.Add(&p->key, &p->value, false);
    number_ += 2;
    return p->value;
}

Data& Data::operator[](const char* key) {
    if (key == nullptr)
        key = "";
    return IndexString(key, std::strlen(key));
}

Data& Data::operator[](const std::string& key) {
    // Copy first: the key may be the text of a value this call replaces.
    if (type_ != DATA_TABLE) {
        std::string copy(key);
        return IndexString(copy.data(), copy.size());
    }
    return IndexString(key.data(), key.size());
}

Data& Data::operator[](const Data& key) {
    if (key.type_ == DATA_NUMBER)
        return IndexNumber(key.number_);
    if (key.type_ == DATA_STRING)
        return (*this)[key.text_];
    thread_local Data scratch;
    scratch.Clear();
    return scratch;
}

Data* Data::GetKey(int i) {
    if (table_ == nullptr || i < 0 || static_cast<size_t>(i) >= table_->entries.size()) {
        return nullptr;
    }
    return table_->entries[i].key;
}

Data* Data::GetValue(int i) {
    if (table_ == nullptr || i < 0 || static_cast<size_t>(i) >= table_->entries.size()) {
        return nullptr;
    }
    return table_->entries[i].value;
}

const Data* Data::GetKey(int i) const {
    return const_cast<Data*>(this)->GetKey(i);
}

const Data* Data::GetValue(int i) const {
    return const_cast<Data*>(this)->GetValue(i);
}

bool Data::Insert(Data* key, Data* value) {
    MakeTable();
    if (key == nullptr || value == nullptr)
        return false;
    if (key->IsNil() || key->IsTable() || value->IsNil())
        return false;
    const bool present = key->IsNumber()
                             ? FindNumber(key->number_) != nullptr
                             : FindString(key->text_.data(), key->text_.size()) != nullptr;
    if (present)
        return false;
    Append(key, value);
    return true;
}

void Data::AppendUnchecked(Data* key, Data* value) {
    MakeTable();
    Append(key, value);
}

Data& Data::EmplaceUnchecked(Data&& key) {
    MakeTable();
    Table& t = EnsureTable();
    Pair* p = t.NewPair();
    p->key.swap(key);
    t.Add(&p->key, &p->value, false);
    number_ += 2;
    return p->value;
}

void Data::Reserve(size_t pairs) {
    MakeTable();
    Table& t = EnsureTable();
    t.entries.reserve(Count() + pairs);
    if (t.chunkCap - t.chunkUsed < pairs) {
        // One chunk for all the pairs announced; what was left of the last one stays unused.
        t.chunks.emplace_back(new Pair[pairs]);
        t.chunkCap = pairs;
        t.chunkUsed = 0;
    }
}

void Data::PushCopy(const Data& value) {
    MakeTable();
    int64_t candidate = 1;
    if (table_ != nullptr && table_->hasNumberKey && table_->maxNumberKey >= candidate) {
        // Saturates: after the key INT64_MAX the candidate is taken and nothing is added.
        candidate = table_->maxNumberKey == INT64_MAX ? INT64_MAX : table_->maxNumberKey + 1;
    }
    if (value.IsNil() || FindNumber(candidate) != nullptr)
        return;
    Table& t = EnsureTable();
    Pair* p = t.NewPair();
    p->key.type_ = DATA_NUMBER;
    p->key.number_ = candidate;
    p->value.CopyFrom(value);
    t.Add(&p->key, &p->value, false);
    number_ += 2;
}

}  // namespace Talvik
