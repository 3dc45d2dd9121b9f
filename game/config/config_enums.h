#pragma once
// The two numbers the workbooks define and the server only stores, compares and looks
// up: the rank of a hero, skill or item template, and the type of a server-wide integer
// setting. Neither has a list of values here; any int the workbook holds is a value.

enum emRank : int {};

enum emConfigType : int {};
