#pragma once
// The controls of the factory form's tabs for tests 6, 10, 11 to 15 and 16: their titles,
// result label, buttons and set-up, over the tests' model entry points.

class TFactoryTest;

void BuildFactoryTabs6to16(TFactoryTest& form);
