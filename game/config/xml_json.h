#pragma once
// The XML export tool: writes every XML file below "XML" as a UTF-8 JSON file into
// "XML_Json", in place of the server. Stateless singleton (SSingleton<XML_Json>); main
// thread, before any other thread exists.

#include <tinyxml2.h>

#include "framework/foundation/data.h"

class XML_Json {
  public:
    // Empties "XML_Json", then exports each file in listing order. A file that cannot be
    // loaded raises the assertion "xml打开失败,<stem>" and ends the run (the files written
    // so far stay). An output file that cannot be written is named on the console and the
    // run goes on; the result is false when that happened.
    bool Run();

    // Appends a record for each child element c of e that has attributes or children:
    // {c's name: {its attributes as text..., 1: grandchild record, 2: ...}}. Under an
    // element named "root" the records go to out itself, else to out[e's name]. Each child
    // makes that target a table even when its record is empty and is left out, so
    // <root><E/></root> gives {} and <A><B><C/></B></A> gives {A: {1: {B: {}}}}.
    void ToData(Talvik::Data& out, tinyxml2::XMLElement* e);

    static constexpr const char* kInputFolder = "XML";
    static constexpr const char* kOutputFolder = "XML_Json";
};
