#pragma once
// The verification pages of the signal source (7.6.1, 7.6.2, 7.6.5, 7.6.6), the ports
// (7.6.3, 7.6.4) and the receiver noise (7.6.10, 7.6.11) on the form: each page's
// controls over its model, the model's report section registered, and the page's set-up
// run whenever it is shown. Called by the form's constructor, before its English texts.

class TPerformanceTest;
class IServiceHost;

void BuildPerf75Pages(TPerformanceTest& form, IServiceHost* host);

// One builder per page file.
void BuildPerf751Page(TPerformanceTest& form, IServiceHost* host);
void BuildPerf752Page(TPerformanceTest& form, IServiceHost* host);
void BuildPerf753Page(TPerformanceTest& form, IServiceHost* host);
void BuildPerf754Page(TPerformanceTest& form, IServiceHost* host);
void BuildPerf755Page(TPerformanceTest& form, IServiceHost* host);
void BuildPerf756Page(TPerformanceTest& form, IServiceHost* host);
void BuildPerf7510Page(TPerformanceTest& form, IServiceHost* host);
void BuildPerf7511Page(TPerformanceTest& form, IServiceHost* host);
