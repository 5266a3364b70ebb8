#pragma once
// Printing a protocol page: the panel rendered into "$$temp.bmp" in the data root and
// handed to the desktop, whose program for bitmaps prints it. Shared by the verification
// and the factory protocol forms.

class QWidget;

// A failure to write the file is told to the operator with its path.
void PrintProtocolPanel(QWidget* panel);
