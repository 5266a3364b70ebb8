#include "service/ProtocolPrint.h"

#include <QImage>
#include <QWidget>
#include <algorithm>
#include <cstdint>

#include "core/DataFolders.h"
#include "core/Lang.h"
#include "platform/DesktopOpener.h"
#include "platform/ImageFile.h"
#include "platform/OperatorNotifier.h"
#include "platform/base/FileUseClaim.h"

void PrintProtocolPanel(QWidget* panel) {
  if (!panel) return;
  QImage picture(panel->size(), QImage::Format_RGB32);
  picture.fill(Qt::white);
  panel->render(&picture);
  TScreenImage image(picture.width(), picture.height());
  for (int y = 0; y < picture.height(); ++y) {
    const auto* line = reinterpret_cast<const std::uint32_t*>(picture.constScanLine(y));
    std::copy(line, line + picture.width(), image.Pixels.begin() + static_cast<std::ptrdiff_t>(y) * picture.width());
  }
  const std::string path = GetDataRoot() + "$$temp.bmp";
  try {
    // Instances sharing the data root take turns with the one image, ours from its
    // writing until the desktop has taken it. The panel is rendered before: a wait for
    // another instance runs the loop, which may close the panel's form.
    const TFileUseClaim claim(path);
    SaveBmpFile(path, image);
    if (DesktopOpener) DesktopOpener->OpenFile(path);
  } catch (const std::exception& e) {
    ShowOperatorMessageBox(Translated("Error"), e.what(), TMessageIcon::Error);
  }
}
