// The program's own logic: one handler for the Click of each button of Form1.
#pragma once

namespace tolvenar {

class Form;

// How far UP moves the chart up and DOWN moves it down, in twips.
inline constexpr float kChartStepTwips = 100.0F;

void Command1_Click(Form& form);  // UP
void Command2_Click(Form& form);  // DOWN
void Command3_Click(Form& form);  // NFO

}  // namespace tolvenar
