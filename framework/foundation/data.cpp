#include "framework/foundation/data.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/foundation/unaligned.h"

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

// Copies up to 16 bytes by two loads and stores that may overlap, never reading or
// writing outside [from, from + n) and [to, to + n): a library call per short text cost
// more than the copy. Every load comes before the first store, so the ranges may overlap.
[[gnu::always_inline]] inline void CopySmall(char* to, const char* from, size_t n) {
    if (n >= 8) {
        const uint64_t head = LoadUnaligned8(from);
        const uint64_t tail = LoadUnaligned8(from + n - 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + n - 8, &tail, 8);
    } else if (n >= 4) {
        const uint32_t head = LoadUnaligned4(from);
        const uint32_t tail = LoadUnaligned4(from + n - 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + n - 4, &tail, 4);
    } else if (n > 0) {
        // 1 to 3 bytes: the first, middle and last cover them all.
        const char first = from[0];
        const char middle = from[n / 2];
        const char last = from[n - 1];
        to[0] = first;
        to[n / 2] = middle;
        to[n - 1] = last;
    }
}

// One multiply folds two words into one: the high and low halves of the 128-bit product.
uint64_t Fold(uint64_t a, uint64_t b) {
    const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
}

constexpr uint64_t kHashSeed0 = 0xA0761D6478BD642Full;
constexpr uint64_t kHashSeed1 = 0xE7037ED1A0B428DBull;
constexpr uint64_t kHashSeed2 = 0x8EBC6AF09C88C6E3ull;

[[gnu::always_inline]] inline uint32_t HashString(const char* s, size_t n) {
    // Keys are mostly field names of a few bytes: they are read a word at a time, by two
    // loads that may overlap, never a byte past the text, and folded by one multiply. A
    // byte loop spent more here than the whole rest of a lookup.
    uint64_t a = 0;
    uint64_t b = 0;
    uint64_t seed = kHashSeed0 ^ n;
    if (n > 16) {
        size_t i = 0;
        for (; i + 16 < n; i += 16)
            seed = Fold(LoadUnaligned8(s + i) ^ kHashSeed1, LoadUnaligned8(s + i + 8) ^ seed);
        a = LoadUnaligned8(s + n - 16);
        b = LoadUnaligned8(s + n - 8);
    } else if (n >= 8) {
        a = LoadUnaligned8(s);
        b = LoadUnaligned8(s + n - 8);
    } else if (n >= 4) {
        a = LoadUnaligned4(s);
        b = LoadUnaligned4(s + n - 4);
    } else if (n > 0) {
        // 1 to 3 bytes: the first, middle and last cover them all.
        a = (uint64_t{static_cast<unsigned char>(s[0])} << 16) |
            (uint64_t{static_cast<unsigned char>(s[n / 2])} << 8) |
            static_cast<unsigned char>(s[n - 1]);
    }
    const uint64_t h = Fold(a ^ kHashSeed1, b ^ seed ^ kHashSeed2);
    return static_cast<uint32_t>(h ^ (h >> 32)) & ~1u;  // even: never a number's hash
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

    // Most tables are small records that never grow past their first block: what only
    // larger ones need is held apart, so a small table's header is little to fill and free.
    Entry* entries = nullptr;
    uint32_t size = 0;
    uint32_t cap = 0;
    int64_t maxNumberKey = 0;
    // One bit per key, chosen by the top seven bits of its hash: a key whose bit is clear
    // is absent, so adding a new key (every pair of a decoded record) mostly skips the scan.
    uint64_t filter[2] = {0, 0};
    // The first chunk lies inside this table's own allocation; later ones are heap blocks,
    // listed apart so that a table which never outgrows its first chunk is one allocation.
    Chunk first{};
    std::unique_ptr<std::vector<Chunk>> later;
    // Open-addressing index of entry positions + 1 (0 = empty slot); absent until the
    // table is large enough to be worth it.
    std::unique_ptr<uint32_t[]> index;
    uint32_t indexSize = 0;
    uint32_t separate = 0;  // pairs whose key and value the caller made
    bool entriesInline = true;
    bool hasNumberKey = false;
    // The keys are 1, 2, ... size in order, as in every list: key k is pair k - 1, so a
    // list needs no hash index.
    bool listed = true;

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
        for (uint32_t i = 0; t->separate != 0 && i < t->size; ++i) {
            if (t->entries[i].flags & kSeparate) {
                delete t->entries[i].key;
                delete t->entries[i].value;
            }
        }
        t->first.DestroyPairs();
        if (t->later) {
            for (Chunk& chunk : *t->later) {
                chunk.DestroyPairs();
                ::operator delete(chunk.base);
            }
        }
        if (!t->entriesInline)
            ::operator delete(t->entries);
        t->~Table();
        ::operator delete(t);
    }

    Chunk& Last() { return later ? later->back() : first; }

    void AddChunk(uint32_t capacity) {
        Pair* base = static_cast<Pair*>(::operator new(capacity * sizeof(Pair)));
        if (!later)
            later = std::make_unique<std::vector<Chunk>>();
        later->push_back({base, 0, capacity});
    }

    Pair* NewPair() {
        Chunk* last = &Last();
        if (last->used == last->cap) {
            AddChunk(last->cap * 2);
            last = &later->back();
        }
        return new (&last->base[last->used++]) Pair;
    }

    // Room for `more` further pairs without growing again.
    void Reserve(uint32_t more) {
        if (cap - size < more)
            GrowEntries(size + more);
        const Chunk& last = Last();
        if (last.cap - last.used < more)
            AddChunk(more);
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
        filter[hash >> 31] |= FilterBit(hash);
        separate += flags & kSeparate;
        if (key->s_.type == DATA_NUMBER) {
            const int64_t number = key->s_.words.number;
            if (!hasNumberKey || number > maxNumberKey)
                maxNumberKey = number;
            hasNumberKey = true;
            listed = listed && number == size;
        } else {
            listed = false;
        }
        NoteAppended();
    }

    // Add for a pair the table made, keyed by a string: no caller-made objects and no
    // largest number key to track.
    void AddOwnedString(Data* key, Data* value, uint32_t hash) {
        if (size == cap)
            GrowEntries(size + 1);
        entries[size++] = {key, value, hash, 0};
        filter[hash >> 31] |= FilterBit(hash);
        listed = false;
        NoteAppended();
    }

    static uint32_t HashKey(const Data& key) {
        if (key.s_.type == DATA_NUMBER)
            return MixNumber(key.s_.words.number);
        const std::string_view text = key.Text();
        return HashString(text.data(), text.size());
    }

    void IndexInsert(uint32_t position) {
        const size_t mask = indexSize - 1;
        size_t slot = entries[position].hash & mask;
        while (index[slot] != 0)
            slot = (slot + 1) & mask;
        index[slot] = position + 1;
    }

    void Rebuild(uint32_t capacity) {
        index = std::make_unique<uint32_t[]>(capacity);  // zeroed: every slot empty
        indexSize = capacity;
        for (uint32_t i = 0; i < size; ++i)
            IndexInsert(i);
    }

    // Keeps the index at most half full once the table is large.
    void NoteAppended() {
        if (indexSize == 0) {
            if (size >= kIndexFrom && !listed) {
                uint32_t capacity = kIndexFrom * 4;
                while (size * 2 > capacity)
                    capacity *= 2;
                Rebuild(capacity);
            }
            return;
        }
        if (size * 2 > indexSize) {
            Rebuild(indexSize * 2);
        } else {
            IndexInsert(size - 1);
        }
    }

    // The value under a number key, or null. A key past the largest one is absent at once:
    // lists are built and decoded in order.
    Data* FindNumberKey(int64_t key, uint32_t hash) const {
        if (!hasNumberKey || key > maxNumberKey)
            return nullptr;
        if (listed)
            return key >= 1 && key <= size ? const_cast<Data*>(entries[key - 1].value) : nullptr;
        return Find(hash, [key](const Data& k) {
            return k.s_.type == DATA_NUMBER && k.s_.words.number == key;
        });
    }

    // The value under a string key, or null.
    Data* FindStringKey(const char* key, size_t len, uint32_t hash) const {
        if (listed)
            return nullptr;
        return Find(hash, [key, len](const Data& k) { return k.TextEquals(key, len); });
    }

    static uint64_t FilterBit(uint32_t hash) { return uint64_t{1} << ((hash >> 25) & 63); }

    template <class Match>
    Data* Find(uint32_t hash, Match&& match) const {
        if ((filter[hash >> 31] & FilterBit(hash)) == 0)
            return nullptr;
        if (indexSize == 0) {
            // Small tables: the hashes sit side by side, so the scan rarely touches a key.
            for (uint32_t i = 0; i < size; ++i) {
                if (entries[i].hash == hash && match(*entries[i].key))
                    return const_cast<Data*>(entries[i].value);
            }
            return nullptr;
        }
        const size_t mask = indexSize - 1;
        for (size_t slot = hash & mask; index[slot] != 0; slot = (slot + 1) & mask) {
            const Entry& e = entries[index[slot] - 1];
            if (e.hash == hash && match(*e.key))
                return const_cast<Data*>(e.value);
        }
        return nullptr;
    }
};

Data::Data(const char* text) {
    SetText(text != nullptr ? text : "", text != nullptr ? std::strlen(text) : 0);
}

Data::Data(const std::string& text) {
    SetText(text.data(), text.size());
}

Data::Data(std::string_view text) {
    SetText(text.data(), text.size());
}

Data::Data(const Data& other) {
    CopyFrom(other);
}

void Data::SetText(const char* bytes, size_t length) {
    s_.type = DATA_STRING;
    if (length <= kShortText) {
        s_.shortSize = static_cast<uint8_t>(length);
        CopySmall(s_.chars, bytes, length);
        return;
    }
    // 0-terminated as well, for readers that want a C string of it.
    char* heap = static_cast<char*>(::operator new(length + 1));
    std::memcpy(heap, bytes, length);
    heap[length] = 0;
    s_.shortSize = kLongText;
    s_.words.number = static_cast<int64_t>(length);
    s_.words.pointer = heap;
}

bool Data::TextEquals(const char* bytes, size_t length) const {
    if (s_.type != DATA_STRING)
        return false;
    if (s_.shortSize != kLongText)
        return s_.shortSize == length && std::memcmp(s_.chars, bytes, length) == 0;
    return static_cast<size_t>(s_.words.number) == length &&
           std::memcmp(s_.words.pointer, bytes, length) == 0;
}

void Data::Release() {
    // Reset first: freeing a table runs the destructors of the values it holds.
    const Storage held = s_;
    s_ = Storage{};
    if (held.type == DATA_STRING) {
        if (held.shortSize == kLongText)
            ::operator delete(held.words.pointer);
    } else if (held.type == DATA_TABLE && held.words.pointer != nullptr) {
        Table::Destroy(static_cast<Table*>(held.words.pointer));
    }
}

Data& Data::operator=(const char* text) {
    if (text == nullptr)
        return Assign("", 0);
    return Assign(text, std::strlen(text));
}

Data& Data::operator=(const std::string& text) {
    return Assign(text.data(), text.size());
}

Data& Data::operator=(std::string_view text) {
    return Assign(text.data(), text.size());
}

Data& Data::Assign(const char* bytes, size_t length) {
    if (!OwnsMemory() && (s_.type != DATA_STRING || length <= kShortText)) {
        // Nothing to free, and the bytes are not this value's own, or they are its short
        // text, which the copy reads whole before it writes.
        SetText(bytes, length);
        return *this;
    }
    // The bytes may be this value's own text or lie inside a table this call frees: the
    // new text is made before the old state goes.
    Data made(std::string_view(bytes, length));
    swap(made);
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
    std::swap(s_, other.s_);
}

void Data::FreeTable() {
    Table* t = GetTable();
    if (t != nullptr) {
        s_.words.pointer = nullptr;
        Table::Destroy(t);
    }
}

void Data::SetType(int type) {
    Clear();
    if (type == DATA_NUMBER || type == DATA_STRING || type == DATA_TABLE)
        s_.type = static_cast<uint8_t>(type);
}

void Data::Clear() {
    if (OwnsMemory()) {
        Release();
    } else {
        s_ = Storage{};
    }
}

void Data::ClearTable() {
    if (GetTable() == nullptr)
        return;
    FreeTable();
    s_.words.number = 0;
}

void Data::MakeTable() {
    if (s_.type != DATA_TABLE) {
        Clear();
        s_.type = DATA_TABLE;
    }
}

Data::Table& Data::EnsureTable() {
    if (s_.words.pointer == nullptr)
        s_.words.pointer = Table::Create(kFirstCapacity);
    return *static_cast<Table*>(s_.words.pointer);
}

void Data::CopyFrom(const Data& other) {
    if (other.s_.type <= DATA_NUMBER) {
        s_ = other.s_;
    } else if (other.s_.type == DATA_STRING) {
        const std::string_view text = other.Text();
        SetText(text.data(), text.size());
    } else {
        s_.type = DATA_TABLE;
        const Table* source = other.GetTable();
        if (source == nullptr)
            return;
        // Keys of the source are unique already, so no scan is needed.
        for (uint32_t i = 0; i < source->size; ++i) {
            const Table::Entry& e = source->entries[i];
            if (e.key->IsNil() || e.value->IsNil())
                continue;
            if (s_.words.pointer == nullptr)
                s_.words.pointer = Table::Create(source->size - i);
            Table& table = *static_cast<Table*>(s_.words.pointer);
            Pair* p = table.NewPair();
            p->value.CopyFrom(*e.value);
            p->key.CopyFrom(*e.key);
            table.Add(&p->key, &p->value, e.hash, 0);
            s_.words.number += 2;
        }
    }
}

Data& Data::AppendOwned(Pair* p, uint32_t hash) {
    static_cast<Table*>(s_.words.pointer)->Add(&p->key, &p->value, hash, 0);
    s_.words.number += 2;
    return p->value;
}

Data* Data::FindNumber(int64_t key) const {
    return FindNumber(key, MixNumber(key));
}

Data* Data::FindNumber(int64_t key, uint32_t hash) const {
    const Table* table = GetTable();
    if (table == nullptr)
        return nullptr;
    return table->FindNumberKey(key, hash);
}

Data* Data::FindString(const char* key, size_t len) const {
    return FindString(key, len, HashString(key, len));
}

Data* Data::FindString(const char* key, size_t len, uint32_t hash) const {
    const Table* table = GetTable();
    if (table == nullptr)
        return nullptr;
    return table->FindStringKey(key, len, hash);
}

bool Data::HaveKey(const char* key) const {
    return key != nullptr && FindString(key, std::strlen(key)) != nullptr;
}

bool Data::HaveKey(const std::string& key) const {
    return FindString(key.data(), key.size()) != nullptr;
}

bool Data::HaveKey(std::string_view key) const {
    return FindString(key.data(), key.size()) != nullptr;
}

Data& Data::IndexNumber(int64_t key) {
    MakeTable();
    const uint32_t hash = MixNumber(key);
    if (Data* found = FindNumber(key, hash))
        return *found;
    return AppendNumber(key, hash);
}

Data& Data::AppendNumber(int64_t key, uint32_t hash) {
    Pair* p = EnsureTable().NewPair();
    p->key.s_.type = DATA_NUMBER;
    p->key.s_.words.number = key;
    return AppendOwned(p, hash);
}

Data& Data::IndexString(const char* key, size_t len) {
    if (s_.type != DATA_TABLE) {
        // Copy first: the key may be the text of the value this call replaces.
        const std::string copy(key, len);
        MakeTable();
        return IndexString(copy.data(), copy.size());
    }
    const uint32_t hash = HashString(key, len);
    if (Data* found = FindString(key, len, hash))
        return *found;
    Pair* p = EnsureTable().NewPair();
    p->key.SetText(key, len);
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
    if (key.s_.type == DATA_NUMBER)
        return IndexNumber(key.s_.words.number);
    if (key.s_.type == DATA_STRING) {
        const std::string_view text = key.Text();
        return IndexString(text.data(), text.size());
    }
    thread_local Data scratch;
    scratch.Clear();
    return scratch;
}

Data* Data::GetKey(int i) {
    const Table* table = GetTable();
    if (table == nullptr || i < 0 || static_cast<uint32_t>(i) >= table->size)
        return nullptr;
    return const_cast<Data*>(table->entries[i].key);
}

Data* Data::GetValue(int i) {
    const Table* table = GetTable();
    if (table == nullptr || i < 0 || static_cast<uint32_t>(i) >= table->size)
        return nullptr;
    return const_cast<Data*>(table->entries[i].value);
}

const Data* Data::GetKey(int i) const {
    return const_cast<Data*>(this)->GetKey(i);
}

const Data* Data::GetValue(int i) const {
    return const_cast<Data*>(this)->GetValue(i);
}

std::span<const Data::Entry> Data::Entries() const {
    const Table* table = GetTable();
    if (table == nullptr)
        return {};
    return {table->entries, table->size};
}

bool Data::Insert(Data* key, Data* value) {
    MakeTable();
    if (key == nullptr || value == nullptr)
        return false;
    if (key->IsNil() || key->IsTable() || value->IsNil())
        return false;
    bool present;
    if (key->IsNumber()) {
        present = FindNumber(key->s_.words.number) != nullptr;
    } else {
        const std::string_view text = key->Text();
        present = FindString(text.data(), text.size()) != nullptr;
    }
    if (present)
        return false;
    AppendUnchecked(key, value);
    return true;
}

void Data::AppendUnchecked(Data* key, Data* value) {
    MakeTable();
    EnsureTable().Add(key, value, Table::HashKey(*key), kSeparate);
    s_.words.number += 2;
}

Data& Data::EmplaceUnchecked(Data&& key) {
    MakeTable();
    Pair* p = EnsureTable().NewPair();
    p->key.swap(key);
    return AppendOwned(p, Table::HashKey(p->key));
}

Data* Data::AddNewKey(const char* key, size_t len) {
    MakeTable();
    const uint32_t hash = HashString(key, len);
    auto* table = static_cast<Table*>(s_.words.pointer);
    if (table == nullptr) [[unlikely]] {
        table = Table::Create(kFirstCapacity);
        s_.words.pointer = table;
    } else if (table->FindStringKey(key, len, hash)) {
        return nullptr;
    }
    Pair* p = table->NewPair();
    if (len <= kShortText) {
        // Most keys are field names: held inside the key, with no call to make them.
        p->key.s_.type = DATA_STRING;
        p->key.s_.shortSize = static_cast<uint8_t>(len);
        CopySmall(p->key.s_.chars, key, len);
    } else {
        p->key.SetText(key, len);
    }
    table->AddOwnedString(&p->key, &p->value, hash);
    s_.words.number += 2;
    return &p->value;
}

Data* Data::AddNewKey(int64_t key) {
    MakeTable();
    const uint32_t hash = MixNumber(key);
    if (FindNumber(key, hash) != nullptr)
        return nullptr;
    return &AppendNumber(key, hash);
}

void Data::Reserve(size_t pairs) {
    MakeTable();
    if (pairs == 0)
        return;
    const uint32_t more = static_cast<uint32_t>(std::min<size_t>(pairs, UINT32_MAX / 4));
    if (s_.words.pointer == nullptr) {
        s_.words.pointer = Table::Create(more);
    } else {
        static_cast<Table*>(s_.words.pointer)->Reserve(more);
    }
}

void Data::PushCopy(const Data& value) {
    MakeTable();
    int64_t candidate = 1;
    const Table* table = GetTable();
    if (table != nullptr && table->hasNumberKey && table->maxNumberKey >= candidate) {
        // Saturates: after the key INT64_MAX the candidate is taken and nothing is added.
        candidate = table->maxNumberKey == INT64_MAX ? INT64_MAX : table->maxNumberKey + 1;
    }
    if (value.IsNil() || FindNumber(candidate) != nullptr)
        return;
    Pair* p = EnsureTable().NewPair();
    p->key.s_.type = DATA_NUMBER;
    p->key.s_.words.number = candidate;
    p->value.CopyFrom(value);
    AppendOwned(p, MixNumber(candidate));
}

}  // namespace Talvik
