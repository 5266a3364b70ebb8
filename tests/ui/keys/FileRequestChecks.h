#pragma once
// The dialog a file key asked for, field by field: kind, filter, default extension, file
// name and folder.

#include <gtest/gtest.h>

#include <string>

#include "ui/model/keys/KeyContext.h"

inline void ExpectFileRequest(const TFileDialogRequest& request, TFileDialogKind kind, const std::string& filter,
                              const std::string& defaultExt, const std::string& fileName, const std::string& folder) {
  EXPECT_EQ(request.Kind, kind);
  EXPECT_EQ(request.Filter, filter);
  EXPECT_EQ(request.DefaultExt, defaultExt);
  EXPECT_EQ(request.FileName, fileName);
  EXPECT_EQ(request.InitialDir, folder);
}
