// The source reader: reads a score file whole, unifies its line ends, blanks
// block comments and cuts it into a table of line records.
#pragma once

namespace velmoc {

// One record per score line; record 0 of a table describes the file.
struct LINE {
    const char* filename = nullptr; // borrowed: the name as given or as written after #INCLUDE
    int line = 0;                   // record 0: number of lines; else the line number
    int status = 0;                 // line class, set by the classifier
    int param = 0;                  // number that goes with the status
    char* str = nullptr;            // record 0: the whole text; else the line's payload
    LINE* inc_ptr = nullptr;        // an #INCLUDE line's table
};

// Every text buffer and line table lives until the process ends.
char* readTextFile(const char* filename);
void deleteCRemark(char* ptr);
int getLineCount(const char* ptr);
LINE* readMmlFile(const char* fname);
// Terminates the current line and returns the start of the next.
char* changeNULL(char* ptr);

} // namespace velmoc
