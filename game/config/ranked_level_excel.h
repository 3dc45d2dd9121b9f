#pragma once
// The level tables with a second key: one record per level and rank (columns "level"
// and "rank"), for progress that follows a different curve at each rank. A later row
// with an equal level and rank replaces the earlier record. Main thread only.

#include <map>
#include <memory>
#include <utility>

#include "framework/runtime/loaders/excel.h"
#include "game/config/config_enums.h"

template <class Record>
class RankedLevelExcel : public Talvik::Excel {
  public:
    using Ranks = std::map<emRank, std::unique_ptr<Record>>;
    using Map = std::map<int, Ranks>;

    void Clear() override { records_.clear(); }

    // Reads every row from the cursor to the end: the record's fields, then "rank",
    // then "level". A failing row is dropped and the error goes on.
    void ReadExcel() override {
        while (NotEnd()) {
            auto record = std::make_unique<Record>();
            ReadRecord(record.get());
            const emRank rank = static_cast<emRank>(ToNumber<int>("rank"));
            const int level = ToNumber<int>("level");
            records_[level][rank] = std::move(record);
            Next();
        }
    }

    // The record of the level at the rank, or null when either is absent; never adds a
    // key.
    const Record* Get(int level, emRank rank) const {
        const auto outer = records_.find(level);
        if (outer == records_.end())
            return nullptr;
        const auto inner = outer->second.find(rank);
        return inner != outer->second.end() ? inner->second.get() : nullptr;
    }
    // The largest level held, whatever its ranks; 0 for an empty table.
    int GetMax() const { return records_.empty() ? 0 : records_.rbegin()->first; }
    const Map& GetMap() const { return records_; }

  protected:
    explicit RankedLevelExcel(const char* pFile) : Excel(pFile) {}

    // Fills a zeroed record from the current row's columns.
    virtual void ReadRecord(Record* record) = 0;

  private:
    Map records_;
};
