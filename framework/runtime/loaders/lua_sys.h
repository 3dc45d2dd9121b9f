#pragma once
// The Lua configuration: one Lua 5.1 state that runs the setting scripts and answers
// their globals as Talvik::Data, plus registered C functions and calls into Lua.
// Main thread only; no lock. A reload builds a new state and keeps it only when every
// script ran, so a broken script never leaves the server with half its settings.

#include <lua.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "framework/foundation/data.h"

namespace Talvik {

class LuaSys {
  public:
    // Tables nested deeper than this do not convert (a table that holds itself would
    // otherwise recurse without end).
    static constexpr int kMaxDepth = 64;

    LuaSys() = default;
    ~LuaSys() { Close(); }
    LuaSys(const LuaSys&) = delete;
    LuaSys& operator=(const LuaSys&) = delete;

    // A new state of our own with every standard library.
    void Init();
    // Closes the state when it is ours, forgets it and everything loaded or registered.
    void Close();
    // Uses a state made elsewhere; it is never closed here.
    void Attach(lua_State* state);

    // Runs one script and remembers it for Reload; asserts on failure.
    bool LoadFile(const char* path);
    // LoadFolderByFullPath of the working directory, "/" and name.
    bool LoadFolder(const char* name);
    // Remembers the folder, then runs every file below it whose name ends in "lua": the
    // folder's own files first, then each sub-folder's, in byte order of the names.
    // Asserts at the first script that fails; later ones do not run.
    bool LoadFolderByFullPath(const char* path);
    // Runs the remembered files and folders in a new state and registers the remembered
    // functions there. The new state replaces the current one only when everything ran;
    // otherwise the failure is printed, the current state stays and the result is false.
    bool Reload();
    // The same, with a test of the new state after everything ran and before it replaces
    // the current one: when accept returns false the current state stays and the result
    // is false (accept prints why).
    bool Reload(const std::function<bool(LuaSys& fresh)>& accept);

    // Sets the global name to the function and remembers it; a name already registered
    // is printed and keeps its first function. A C++ exception thrown by the function
    // becomes a Lua error in the calling script.
    void Register(const char* name, lua_CFunction function);

    // The converted global; asserts when it is unset or of a kind that does not convert.
    Data GetGlobal(const char* name);
    // The global when it is a Lua number, else 0.
    double GetGlobalNumber(const char* name);

    // Calling a global function: PushFunction, one Push per argument, ExecFun.
    void PushFunction(const char* name);
    void Push(const char* text);  // nothing when null
    void Push(const std::string& text);
    void Push(int64_t number);     // as a Lua number (double)
    void Push(const Data& value);  // nothing for nil; tables recursively
    // Pops the top value into the global name; nothing when name is null.
    void SetGlobal(const char* name);
    // Calls the pushed function with the values pushed after it; the results in the
    // function's order, or an empty list when the call raised an error.
    std::vector<Data> ExecFun(int results);
    // Converts and pops the whole stack, bottom value first; values that do not convert
    // are dropped.
    std::vector<Data> TakeStack();
    // Converts the table at the top of the stack into out (a table) and leaves it there.
    // False, with out an empty table, when no table is on top or it nests too deep.
    bool ToData(Data& out);

    lua_State* State() const { return state_; }

  private:
    // Runs one script in this state; false when it cannot be read, compiled or run.
    bool RunScript(const std::string& path);
    // Runs the scripts below a folder; on failure returns false with the failing path.
    bool RunFolder(const std::string& path, std::string& failed);
    // Sets the global name to the function, called through the exception barrier.
    void SetFunction(const char* name, lua_CFunction function);
    // Takes over another object's state and lists, leaving it with ours to close.
    void SwapWith(LuaSys& other);

    lua_State* state_ = nullptr;
    bool owns_ = false;
    std::vector<std::string> files_;
    std::vector<std::string> folders_;
    std::map<std::string, lua_CFunction> functions_;
    int callBase_ = 0;
};

}  // namespace Talvik
