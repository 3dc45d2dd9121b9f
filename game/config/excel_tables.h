#pragma once
// Registration of the game's workbook tables with the workbook table registry at
// start-up. Main thread only.

namespace Talvik {
class ExcelManager;
}

// Creates, loads and registers the 27 workbook tables in their fixed order, the gate list
// GameGate_E first; that order is also the order of every reload. The registry's folder
// must be set first.
void RegisterExcelTables(Talvik::ExcelManager* manager);
