#pragma once
// Puts a form's captions into the interface language.

class QWidget;

// Translates, through the language module, the title of `owner` when it is a window and
// the texts of every widget, menu and action below it, in creation order: labels and
// buttons their text, and the menu a button drops down; soft keys their caption,
// sub-caption and short sub-caption; title keys their caption and sub-caption; group
// boxes their title; tab pages their tab text; menus their title; actions and menu items their text and hints. Containers (panels,
// bordered panels, pages, frames, tool bars, menu bars) are walked into; a text the table
// lacks, and every text while the interface is English, stays as it is. Nothing without
// a language module. Translating twice changes nothing more, since no Russian text is in
// the English column.
void TranslateComponent(QWidget* owner);
