#include "framework/foundation/data.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

namespace Talvik {

// Keys and values made by the table itself live in pairs carved from chunks that never
// move, so references stay valid. A table is one allocation holding its header, its
// first entries and its first pairs; it grows by further chunks. Objects handed in
// through Insert(Data*, Data*) stay the caller's allocations.
struct Data::Pair {
    Data key;
    Data value;
};

namespace {

constexpr uint32_t kFirstCapacity = 4;
constexpr uint32_t kIndexFrom = 32;  // pairs before a table keeps a hash index
constexpr uint32_t kSeparate = 1;    // entry flag: caller-made key and value

uint32_t MixNumber(int64_t key) {
    uint64_t z = static_cast<uint64_t>(key) * 0x9E3779B97F4A7C15ull;
    z ^= z >> 32;
    return static_cast<uint32_t>(z) | 1u;  // odd: never equal to a string's hash
}

uint32_t HashString(const char* s, size_t n) {
    // FNV-1a; keys are short field names, where this beats a block hash.
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < n; ++i) {
        h ^= static_cast<unsigned char>(s[i]);
        h *= 16777619u;
    }
    return h & ~1u;  // even: never equal to a number's hash
}

template <class T>
T* AlignUp(void* p) {
    const uintptr_t a = (reinterpret_cast<uintptr_t>(p) + alignof(T) - 1) & ~(alignof(T) - 1);
    return reinterpret_cast<T*>(a);
}

}  // namespace

struct Data::Table {
    using Entry = Data::Entry;
    struct Chunk {
        Pair* base;
        uint32_t used;
        uint32_t cap;

        void DestroyPairs() {
            for (uint32_t i = 0; i < used; ++i)
                base[i].~Pair();
        }
    };

    Entry* entries = nullptr;
    uint32_t size = 0;
    uint32_t cap = 0;
    bool entriesInline = true;
    int64_t maxNumberKey = 0;
    bool hasNumberKey = false;
    // The first chunk lies inside this table's own allocation; later ones are heap blocks,
    // listed apart so that a table which never outgrows its first chunk is one allocation.
    Chunk first{};
    std::vector<Chunk> later;
    // Open-addressing index of entry positions + 1 (0 = empty slot); empty until the
    // table is large enough to be worth it.
    std::vector<uint32_t> index;

    // One block: the header, `capacity` entries and `capacity` pairs.
    static Table* Create(uint32_t capacity) {
        const size_t bytes = sizeof(Table) + alignof(Entry) + capacity * sizeof(Entry) +
                             alignof(Pair) + capacity * sizeof(Pair);
        void* block = ::operator new(bytes);
        Table* t = new (block) Table;
        t->entries = AlignUp<Entry>(static_cast<char*>(block) + sizeof(Table));
        t->cap = capacity;
        Pair* pairs = AlignUp<Pair>(t->entries + capacity);
        t->first = {pairs, 0, capacity};
        return t;
    }

    static void Destroy(Table* t) {
        for (uint32_t i = 0; i < t->size; ++i) {
            if (t->entries[i].flags & kSeparate) {
                delete t->entries[i].key;
                delete t->entries[i].value;
            }
        }
        t->first.DestroyPairs();
        for (Chunk& chunk : t->later) {
            chunk.DestroyPairs();
            ::operator delete(chunk.base);
        }
        if (!t->entriesInline)
            ::operator delete(t->entries);
        t->~Table();
        ::operator delete(t);
    }

    Chunk& Last() { return later.empty() ? first : later.back(); }

    Pair* NewPair() {
        Chunk* last = &Last();
        if (last->used == last->cap) {
            const uint32_t capacity = last->cap * 2;
            Pair* base = static_cast<Pair*>(::operator new(capacity * sizeof(Pair)));
            later.push_back({base, 0, capacity});
            last = &later.back();
        }
        return new (&last->base[last->used++]) Pair;
    }

    // Room for `more` further pairs without growing again.
    void Reserve(uint32_t more) {
        if (cap - size < more)
            GrowEntries(size + more);
        const Chunk& last = Last();
        if (last.cap - last.used < more) {
            Pair* base = static_cast<Pair*>(::operator new(more * sizeof(Pair)));
            later.push_back({base, 0, more});
        }
    }

    void GrowEntries(uint32_t wanted) {
        const uint32_t capacity = std::max(wanted, cap * 2);
        Entry* grown = static_cast<Entry*>(::operator new(capacity * sizeof(Entry)));
        std::memcpy(static_cast<void*>(grown), entries, size * sizeof(Entry));
        if (!entriesInline)
            ::operator delete(entries);
        entries = grown;
        cap = capacity;
        entriesInline = false;
    }

    // Requires: the key is a number or a string not yet present.
    void Add(Data* key, Data* value, uint32_t hash, uint32_t flags) {
        if (size == cap)
            GrowEntries(size + 1);
        entries[size++] = {key, value, hash, flags};
        if (key->type_ == DATA_NUMBER) {
            if (!hasNumberKey || key->number_ > maxNumberKey)
                maxNumberKey = key->number_;
            hasNumberKey = true;
        }
        NoteAppended();
    }

    static uint32_t HashKey(const Data& key) {
        return key.type_ == DATA_NUMBER ? MixNumber(key.number_)
                                        : HashString(key.text_.data(), key.text_.size());
    }

    void IndexInsert(uint32_t position) {
        const size_t mask = index.size() - 1;
        size_t slot = entries[position].hash & mask;
        while (index[slot] != 0)
            slot = (slot + 1) & mask;
        index[slot] = position + 1;
    }

    void Rebuild(size_t capacity) {
        index.assign(capacity, 0);
        for (uint32_t i = 0; i < size; ++i)
            IndexInsert(i);
    }

    // Keeps the index at most half full once the table is large.
    void NoteAppended() {
        if (index.empty()) {
            if (size >= kIndexFrom)
                Rebuild(64);
            return;
        }
        if (size * 2 > index.size()) {
            Rebuild(index.size() * 2);
        } else {
            IndexInsert(size - 1);
        }
    }

    template <class Match>
    Data* Find(uint32_t hash, Match&& match) const {
        if (index.empty()) {
            // Small tables: the hashes sit side by side, so the scan rarely touches a key.
            for (uint32_t i = 0; i < size; ++i) {
                if (entries[i].hash == hash && match(*entries[i].key))
                    return const_cast<Data*>(entries[i].value);
            }
            return nullptr;
        }
        const size_t mask = index.size() - 1;
        for (size_t slot = hash & mask; index[slot] != 0; slot = (slot + 1) & mask) {
            const Entry& e = entries[index[slot] - 1];
            if (e.hash == hash && match(*e.key))
                return const_cast<Data*>(e.value);
        }
        return nullptr;
    }
};

Data::Data(const char* text) : type_(DATA_STRING) {
    if (text != nullptr)
        text_ = text;
}

Data::Data(const std::string& text) : type_(DATA_STRING), text_(text) {}

Data::Data(std::string_view text) : type_(DATA_STRING), text_(text) {}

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
    if (text == nullptr)
        return Assign("", 0);
    return Assign(text, std::strlen(text));
}

Data& Data::operator=(const std::string& text) {
    return Assign(text.data(), text.size());
}

Data& Data::Assign(const char* bytes, size_t length) {
    if (type_ == DATA_STRING) {
        text_.assign(bytes, length);  // safe even when the bytes are our own
        return *this;
    }
    // Copy first: the bytes may belong to a value this call frees.
    std::string copy(bytes, length);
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
    if (table_ != nullptr) {
        Table* t = table_;
        table_ = nullptr;
        Table::Destroy(t);
    }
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
        table_ = Table::Create(kFirstCapacity);
    return *table_;
}

void Data::CopyFrom(const Data& other) {
    type_ = other.type_;
    if (type_ == DATA_NUMBER) {
        number_ = other.number_;
    } else if (type_ == DATA_STRING) {
        text_ = other.text_;
    } else if (type_ == DATA_TABLE && other.table_ != nullptr) {
        const Table& source = *other.table_;
        // Keys of the source are unique already, so no scan is needed.
        for (uint32_t i = 0; i < source.size; ++i) {
            const Table::Entry& e = source.entries[i];
            if (e.key->IsNil() || e.value->IsNil())
                continue;
            if (table_ == nullptr)
                table_ = Table::Create(source.size - i);
            Pair* p = table_->NewPair();
            p->value.CopyFrom(*e.value);
            p->key.CopyFrom(*e.key);
            table_->Add(&p->key, &p->value, e.hash, 0);
            number_ += 2;
        }
    }
}

Data& Data::AppendOwned(Pair* p, uint32_t hash) {
    table_->Add(&p->key, &p->value, hash, 0);
    number_ += 2;
    return p->value;
}

Data* Data::FindNumber(int64_t key) const {
    return FindNumber(key, MixNumber(key));
}

Data* Data::FindNumber(int64_t key, uint32_t hash) const {
    if (type_ != DATA_TABLE || table_ == nullptr)
        return nullptr;
    return table_->Find(
        hash, [key](const Data& k) { return k.type_ == DATA_NUMBER && k.number_ == key; });
}

Data* Data::FindString(const char* key, size_t len) const {
    return FindString(key, len, HashString(key, len));
}

Data* Data::FindString(const char* key, size_t len, uint32_t hash) const {
    if (type_ != DATA_TABLE || table_ == nullptr)
        return nullptr;
    return table_->Find(hash, [key, len](const Data& k) {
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
    const uint32_t hash = MixNumber(key);
    if (Data* found = FindNumber(key, hash))
        return *found;
    Pair* p = EnsureTable().NewPair();
    p->key.type_ = DATA_NUMBER;
    p->key.number_ = key;
    return AppendOwned(p, hash);
}

Data& Data::IndexString(const char* key, size_t len) {
    if (type_ != DATA_TABLE) {
        // Copy first: the key may be the text of the value this call replaces.
        const std::string copy(key, len);
        MakeTable();
        return IndexString(copy.data(), copy.size());
    }
    const uint32_t hash = HashString(key, len);
    if (Data* found = FindString(key, len, hash))
        return *found;
    Pair* p = EnsureTable().NewPair();
    p->key.type_ = DATA_STRING;
    p->key.text_.assign(key, len);
    return AppendOwned(p, hash);
}

Data& Data::operator[](const char* key) {
    if (key == nullptr)
        key = "";
    return IndexString(key, std::strlen(key));
}

Data& Data::operator[](const std::string& key) {
    return IndexString(key.data(), key.size());
}

Data& Data::operator[](std::string_view key) {
    return IndexString(key.data(), key.size());
}

Data& Data::operator[](const Data& key) {
    if (key.type_ == DATA_NUMBER)
        return IndexNumber(key.number_);
    if (key.type_ == DATA_STRING)
        return IndexString(key.text_.data(), key.text_.size());
    thread_local Data scratch;
    scratch.Clear();
    return scratch;
}

Data* Data::GetKey(int i) {
    if (table_ == nullptr || i < 0 || static_cast<uint32_t>(i) >= table_->size)
        return nullptr;
    return const_cast<Data*>(table_->entries[i].key);
}

Data* Data::GetValue(int i) {
    if (table_ == nullptr || i < 0 || static_cast<uint32_t>(i) >= table_->size)
        return nullptr;
    return const_cast<Data*>(table_->entries[i].value);
}

const Data* Data::GetKey(int i) const {
    return const_cast<Data*>(this)->GetKey(i);
}

const Data* Data::GetValue(int i) const {
    return const_cast<Data*>(this)->GetValue(i);
}

std::span<const Data::Entry> Data::Entries() const {
    if (type_ != DATA_TABLE || table_ == nullptr)
        return {};
    return {table_->entries, table_->size};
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
    AppendUnchecked(key, value);
    return true;
}

void Data::AppendUnchecked(Data* key, Data* value) {
    MakeTable();
    EnsureTable().Add(key, value, Table::HashKey(*key), kSeparate);
    number_ += 2;
}

Data& Data::EmplaceUnchecked(Data&& key) {
    MakeTable();
    Pair* p = EnsureTable().NewPair();
    p->key.swap(key);
    return AppendOwned(p, Table::HashKey(p->key));
}

void Data::Reserve(size_t pairs) {
    MakeTable();
    if (pairs == 0)
        return;
    const uint32_t more = static_cast<uint32_t>(std::min<size_t>(pairs, UINT32_MAX / 4));
    if (table_ == nullptr) {
        table_ = Table::Create(more);
    } else {
        table_->Reserve(more);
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
    Pair* p = EnsureTable().NewPair();
    p->key.type_ = DATA_NUMBER;
    p->key.number_ = candidate;
    p->value.CopyFrom(value);
    AppendOwned(p, MixNumber(candidate));
}

}  // namespace Talvik
