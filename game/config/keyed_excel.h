#pragma once
// The workbook tables whose rows are looked up by one int key column (a template id or a
// level): an ordered map from the key to the record the table owns. A later row with an
// equal key replaces the earlier record; an empty key cell is key 0. Main thread only.

#include <map>
#include <memory>
#include <utility>

#include "framework/runtime/loaders/excel.h"

template <class Record>
class KeyedExcel : public Talvik::Excel {
  public:
    using Map = std::map<int, std::unique_ptr<Record>>;

    void Clear() override { records_.clear(); }

    // Reads every row from the cursor to the end: the record's fields first, in their
    // column order, then the key. A failing row is dropped and the error goes on; the
    // rows stored before it stay.
    void ReadExcel() override {
        while (NotEnd()) {
            auto record = std::make_unique<Record>();
            ReadRecord(record.get());
            records_[ToNumber<int>(key_)] = std::move(record);
            Next();
        }
    }

    // The record under the key, or null; never adds a key.
    const Record* Get(int key) const {
        const auto it = records_.find(key);
        return it != records_.end() ? it->second.get() : nullptr;
    }
    // Every record in ascending key order.
    const Map& GetMap() const { return records_; }

  protected:
    // pFile is the workbook's file name; pKey names the key column and must outlive the
    // table.
    KeyedExcel(const char* pFile, const char* pKey) : Excel(pFile), key_(pKey) {}

    // Fills a zeroed record from the current row's columns.
    virtual void ReadRecord(Record* record) = 0;

  private:
    const char* key_;
    Map records_;
};

// A one-key table keyed by "level", whose highest level is the game's cap.
template <class Record>
class LevelExcel : public KeyedExcel<Record> {
  public:
    // The largest level held; 0 for an empty table.
    int GetMax() const {
        const auto& map = this->GetMap();
        return map.empty() ? 0 : map.rbegin()->first;
    }

  protected:
    explicit LevelExcel(const char* pFile) : KeyedExcel<Record>(pFile, "level") {}
};
