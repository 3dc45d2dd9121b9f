#pragma once
// The registry of the workbook-backed tables: knows the workbook folder, loads each
// table once when it is registered and reloads them all on "reload", all or nothing.
// Does not own the tables (each belongs to its singleton holder). Main thread only;
// no lock.

#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "framework/foundation/singleton.h"
#include "framework/runtime/loaders/excel.h"

namespace Talvik {

class ExcelManager {
  public:
    ExcelManager();
    ~ExcelManager();
    ExcelManager(const ExcelManager&) = delete;
    ExcelManager& operator=(const ExcelManager&) = delete;

    // The folder put in front of every workbook's file name, with its own trailing
    // separator ("Excel/"); empty until set.
    void SetPath(const char* path);
    const std::string& GetPath() const { return path_; }

    // Registers SSingleton<T>'s table, then opens its workbook, reads it and closes it.
    // Catches nothing: a failure leaves the table registered with the rows read before
    // it, and the caller's sequence ends there.
    template <class T>
    void Add() {
        Add(Loader::For<T>());
    }

    // Reads every registered table's workbook, in registration order, into a fresh
    // instance of its table; only when all of them loaded does each table drop its rows
    // and take the new ones. Otherwise (whatever the failure raised: the database
    // error, an assertion or any other exception) it is printed with the workbook's
    // name, every table keeps its rows and the result is false.
    bool ReLoad();
    // The same for SSingleton<T>'s table alone, registered or not (the gate list's own
    // reload).
    template <class T>
    bool ReLoadTable() {
        return ReLoad({Loader::For<T>()});
    }

    // The registered tables in registration order.
    std::vector<Excel*> GetTables() const;

  private:
    // A registered table with what its reload needs of its class.
    struct Loader {
        Excel* table;
        std::unique_ptr<Excel> (*make)();
        void (*take)(Excel* live, Excel* fresh);

        template <class T>
        static Loader For() {
            static_assert(std::is_base_of_v<Excel, T>, "a workbook table derives from Excel");
            static_assert(std::is_default_constructible_v<T> && std::is_move_assignable_v<T>,
                          "a workbook table needs a public default constructor and a move "
                          "assignment: keep records in owning members (values or unique_ptr) "
                          "and declare no destructor or copy");
            return Loader{SSingleton<T>::Instance(),
                          []() -> std::unique_ptr<Excel> { return std::make_unique<T>(); },
                          [](Excel* live, Excel* fresh) {
                              static_cast<T&>(*live) = std::move(static_cast<T&>(*fresh));
                          }};
        }
    };

    void Add(const Loader& loader);
    bool ReLoad(const std::vector<Loader>& loaders);

    std::vector<Loader> tables_;
    std::string path_;
};

}  // namespace Talvik
