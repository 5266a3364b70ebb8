#pragma once
// The transmission and reflection pages of the verification form (7.6.7 (1), 7.6.7 (2),
// 7.6.8, 7.6.9 and its full-service table): their controls on the form's pages over the
// page models, which register their report sections on the form's protocol.

#include <QObject>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class IServiceHost;
class QPlainTextEdit;
class QWidget;
class TPerformanceTest;
class TPerf757a;
class TPerf757b;
class TPerf758;
class TPerf759;
class TTableGrid;

class TPerf757Pages : public QObject {
 public:
  // Owned by the form (a child of it); the models live as long as the form's pages.
  TPerf757Pages(TPerformanceTest& form, IServiceHost* host);
  ~TPerf757Pages() override;

  std::unique_ptr<TPerf757a> Page757a;
  std::unique_ptr<TPerf757b> Page757b;
  std::unique_ptr<TPerf758> Page758;
  std::unique_ptr<TPerf759> Page759;
  std::unique_ptr<TPerf759> Page759s;

  // --- Building blocks the pages share.
  // The read-only instruction memo in the information colour, its lines not wrapped.
  QPlainTextEdit* Memo(QWidget* parent, const std::string& name, const std::vector<std::string>& lines, int x, int y,
                       int w, int h);
  // The grid moved into a white panel of that name at (10, y); returns the panel's bottom.
  int GridPanel(QWidget* content, TTableGrid* grid, const std::string& panel, int y, int headerLines,
                const std::vector<int>& widths, const std::vector<int>& editable);
  // The page's scroll box to that vertical position.
  void ScrollTo(const std::string& page, int y);
  // Runs `setUp` whenever the page becomes the current one.
  void OnShow(const std::string& page, std::function<void()> setUp);
  void Select(TTableGrid* grid, int col, int row);
  // The grid's typed cell through the page's edit rule; the cell keeps what the rule left.
  void EditThrough(TTableGrid* grid, std::function<void(int col, int row)> cellEdited);

  TPerformanceTest& Form;

 private:
  void Build757a();
  void Build757b();
  void Build758();
  void Build759(bool full);
};

// The pages built on the form, before its English texts are applied.
void AddPerf757Pages(TPerformanceTest& form, IServiceHost* host);
