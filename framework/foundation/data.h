#pragma once
// Talvik::Data: the one value type of the system — nil, a signed 64-bit number, a byte
// string, or a table of key/value pairs (number or string keys, unique, in insertion
// order). A plain value: deep copies, owns everything it holds, no lock; one thread
// uses a value at a time.
//
// Pairs live in chunks that never move, so a reference to a key or value stays valid
// while the table grows; it dies when the table is cleared, reassigned or destroyed. Lookups have
// linear-scan semantics; large tables keep a hash index beside the pairs so that
// building or searching them stays linear overall.
//
// A value is 24 bytes: texts of up to 16 bytes (most keys and names) live inside it, longer
// ones in one allocation of their own; a table is a pointer to its pairs.

#include <concepts>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace Talvik {

enum emDataType {
    DATA_NIL = 0,
    DATA_NUMBER = 1,
    DATA_STRING = 2,
    DATA_TABLE = 3,
};

class Data {
  public:
    Data() = default;
    // Integers widen to 64 bits: signed types sign-extend, unsigned types zero-extend.
    template <std::integral T>
    Data(T value) {  // NOLINT: implicit by design
        s_.type = DATA_NUMBER;
        s_.words.number = Widen(value);
    }
    Data(const char* text);         // NOLINT: null gives ""
    Data(const std::string& text);  // NOLINT
    explicit Data(std::string_view text);
    Data(const Data& other);  // deep copy; nil pairs are dropped at every depth
    Data(Data&& other) noexcept : s_(other.s_) { other.s_ = Storage{}; }
    ~Data() {
        if (OwnsMemory())
            Release();
    }

    template <std::integral T>
    Data& operator=(T value) {
        if (OwnsMemory())
            Release();
        s_.type = DATA_NUMBER;
        s_.words.number = Widen(value);
        return *this;
    }
    Data& operator=(const char* text);
    Data& operator=(const std::string& text);
    // A string of the given bytes (which may hold 0 bytes).
    Data& Assign(const char* bytes, size_t length);
    Data& operator=(std::string_view text);
    // Copies first, then replaces: assigning from a value held inside the target works.
    Data& operator=(const Data& other);
    Data& operator=(Data&& other) noexcept;

    // Kind and emptying.
    int GetType() const { return s_.type; }
    bool IsNil() const { return s_.type == DATA_NIL; }
    bool IsNumber() const { return s_.type == DATA_NUMBER; }
    bool IsString() const { return s_.type == DATA_STRING; }
    bool IsTable() const { return s_.type == DATA_TABLE; }
    // An empty value of the kind; a kind outside the four gives nil.
    void SetType(int type);
    void Clear();
    void ClearTable();

    // Readers; they never convert between numbers and text. For a table the number
    // field is the slot count (two per pair).
    int64_t ToNumber() const { return s_.type == DATA_STRING ? 0 : s_.words.number; }
    int ToInt() const { return static_cast<int>(static_cast<uint32_t>(ToNumber())); }
    unsigned int ToUInt() const { return static_cast<unsigned int>(ToNumber()); }
    bool ToBool() const { return ToNumber() != 0; }
    std::string ToString() const { return std::string(Text()); }
    // The text without a copy ("" unless a string); valid until the value changes.
    std::string_view Text() const {
        if (s_.type != DATA_STRING)
            return {};
        if (s_.shortSize != kLongText)
            return {s_.chars, s_.shortSize};
        return {static_cast<const char*>(s_.words.pointer), static_cast<size_t>(s_.words.number)};
    }

    // Tables.
    template <std::integral T>
    bool HaveKey(T key) const {
        return FindNumber(Widen(key)) != nullptr;
    }
    bool HaveKey(const char* key) const;
    bool HaveKey(const std::string& key) const;
    bool HaveKey(std::string_view key) const;

    template <std::integral T>
    Data& operator[](T key) {
        return IndexNumber(Widen(key));
    }
    Data& operator[](const char* key);
    Data& operator[](const std::string& key);
    Data& operator[](std::string_view key);
    // A number key goes to the 64-bit form, a string key to the text form; any other
    // kind of key leaves the table unchanged and yields a scratch nil value.
    Data& operator[](const Data& key);

    int GetNum() const { return s_.type == DATA_TABLE ? static_cast<int>(Count()) : 0; }
    // Pair i in insertion order; null outside 0 .. GetNum() - 1.
    Data* GetKey(int i);
    Data* GetValue(int i);
    const Data* GetKey(int i) const;
    const Data* GetValue(int i) const;

    // Pair i's key and value sit in entry i, read-only (GetKey and GetValue give write
    // access); the other fields are the table's own.
    struct Entry {
        const Data* key;
        const Data* value;
        uint32_t hash;
        uint32_t flags;
    };
    // Every pair in insertion order for walks over the whole table (encoders), with no
    // call per pair. Empty unless this is a table with pairs; valid until it changes.
    std::span<const Entry> Entries() const;

    // Appends a pair and takes both objects; on refusal (nil or table key, nil value,
    // key already present) returns false and the caller still owns them. A value that
    // is not a table becomes an empty table first, even when the pair is refused.
    bool Insert(Data* key, Data* value);

    template <class K, class V>
    void Insert(K key, V value) {
        Data* k = new Data(key);
        Data* v = new Data(value);
        if (!Insert(k, v)) {
            delete k;
            delete v;
        }
    }

    // Appends a copy of the value under one past the largest number key (at least 1).
    template <class T>
    void Push(const T& value) {
        if constexpr (std::is_same_v<T, Data>) {
            PushCopy(value);
        } else {
            PushCopy(Data(value));
        }
    }

    // For decoders that have already proved the key unique: appends without the scan.
    // Requires: key is a number or string, value is not nil, key not present.
    void AppendUnchecked(Data* key, Data* value);
    // The same for a key held by value: the pair is made by the table (no allocation of
    // its own after Reserve) and the new nil value is returned for the decoder to fill.
    Data& EmplaceUnchecked(Data&& key);
    // For decoders, which refuse a repeated key: appends the key and returns its new nil
    // value, or null (and leaves the table as it was) when the key is already present. A
    // value that is not a table becomes an empty table first.
    Data* AddNewKey(const char* key, size_t len);
    Data* AddNewKey(int64_t key);
    // Reserves room for n more pairs.
    void Reserve(size_t pairs);

    void swap(Data& other) noexcept;

  private:
    struct Pair;
    struct Table;

    // Texts up to this length are held inside the value.
    static constexpr size_t kShortText = 16;
    static constexpr uint8_t kLongText = 0xFF;  // shortSize of a text in its own allocation

    // The whole state, trivially copyable, so moves and swaps copy 24 bytes. A number keeps
    // its value in words.number; a table its slot count there and its pairs in
    // words.pointer (null until the first pair); a long text its length and bytes there;
    // a short text its bytes in chars, over both words.
    struct Storage {
        struct Words {
            int64_t number;
            void* pointer;
        };
        union {
            Words words;
            char chars[kShortText];
        };
        uint8_t shortSize;  // a short text's length, or kLongText
        uint8_t type;
    };

    template <std::integral T>
    static int64_t Widen(T value) {
        if constexpr (std::is_signed_v<T>) {
            return static_cast<int64_t>(value);
        } else {
            return static_cast<int64_t>(static_cast<uint64_t>(value));
        }
    }

    size_t Count() const { return static_cast<size_t>(s_.words.number) / 2; }
    Table* GetTable() const {
        return s_.type == DATA_TABLE ? static_cast<Table*>(s_.words.pointer) : nullptr;
    }
    // Makes this value (holding nothing of its own) the given text.
    void SetText(const char* bytes, size_t length);
    bool TextEquals(const char* bytes, size_t length) const;
    // A table, or a text too long to be held inside the value.
    bool OwnsMemory() const {
        return s_.type == DATA_TABLE || (s_.type == DATA_STRING && s_.shortSize == kLongText);
    }
    // Frees what the value owns and leaves it nil.
    void Release();
    void MakeTable();
    Table& EnsureTable();
    Data* FindNumber(int64_t key) const;
    Data* FindNumber(int64_t key, uint32_t hash) const;
    Data* FindString(const char* key, size_t len) const;
    Data* FindString(const char* key, size_t len, uint32_t hash) const;
    Data& IndexNumber(int64_t key);
    // Appends a number key the table does not hold, with a nil value.
    Data& AppendNumber(int64_t key, uint32_t hash);
    Data& IndexString(const char* key, size_t len);
    Data& AppendOwned(Pair* pair, uint32_t hash);
    void PushCopy(const Data& value);
    void CopyFrom(const Data& other);
    void FreeTable();

    Storage s_{};
};

}  // namespace Talvik
