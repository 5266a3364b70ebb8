// The instruction memos and English texts of the transmission and reflection pages. The
// memos are the operator's step-by-step method; "@" stays in them, since the program's
// font draws it as the ohm sign.
#include "service/model/verification/Perf757Texts.h"

#include <map>

#include "service/model/verification/Perf757a.h"
#include "service/model/verification/Perf757b.h"
#include "service/model/verification/Perf758.h"
#include "service/model/verification/Perf759.h"

namespace {

using TPerf757Lines = std::vector<std::string>;

// Lines of the magnitude page's memo, one string for each memo line, with empty strings as the
// gaps between steps. The breaks belong to the text and some fall in mid-sentence, so rewording a
// step means laying out its lines again. The list is built on the first call, lives until the
// program ends and is handed out by const reference, so all callers share one copy.
const TPerf757Lines& Perf757Russian_me757a() {
  // The order of the steps carries the measurement. The certified values are typed first because
  // the shared error calculation adds them to the readings and leaves an error cell empty while
  // either is missing. The cables are laid out before the calibration, since bending them
  // afterwards would spoil it. The 5 and 15 dB checks use the joined cables left from the
  // calibration, and then the attenuator goes back in for -15, -50, -70 and -90 dB.
  static const TPerf757Lines lines{
      "1. Установить поверяемый прибор и аттенюатор QMV-46 в вертикальное положение на расстоянии 20-25 см один от другого. Соединить",
      "измерительным кабелем C916NMNF.01  порт ИККПО «PORT 2» с переходом P719NM50NM.1, присоединенным к входу QMV-46 «ВХОД 50 ",
      "@», а",
      "измерительным кабелем C916NMNM.01  порт ИККПО «PORT 1» с выходом QMV-46 «ВЫХОД 50 @». Расположить измерительные кабели ",
      "так,",
      "чтобы дальнейшая калибровка ИККПО не привели к существенной их деформации.",
      "",
      "2. Заполнить столбец \"Аттестованное ослабление аттенюатора, дБ\" для установленных значений ослабления аттенюатора 15, 50, 70, 90",
      "дБ и для частот 0.3, 2000, 3200 МГц.",
      "",
      "3. Отсоединить измерительные кабели от QMV-46 и выполнить калибровку «2-Портовая калибровка» присоединением к свободным",
      "разъемам кабелей C916NMNF.01 и C916NMNM.01 мер КЗ, ХХ и нагрузки. В качестве перемычки использовать соединение кабелей.  Для",
      "осуществления двухпортовой калибровки  - перейти в меню калибровки кнопкой \"Калибровка\". В меню калибровки установить",
      "калибровочный набор и меры, соответствующие типам разъемов. Затем перейти в меню двухпортовой калибровки и выполнить",
      "калибровку. По выходу из меню двухпортовой калибровки производится возврат на данную страницу теста.",
      "",
      "4. Поверку измерения |S21| и |S12| = 5 дБ выполнить не разъединяя измерительных кабелей (в состоянии перемычка). Для ",
      "осуществления",
      "измеренния нажать кнопку \"Измерение 5 дБ\".",
      "",
      "5. Поверку измерения |S21| и |S12| = 15 дБ выполнить не разъединяя измерительных кабелей (в состоянии перемычка). Для",
      "осуществления измеренния нажать кнопку \"Измерение 15 дБ\".",
      "",
      "6. Разъединить измерительные кабели (перемычку) и восстановить с минимальной деформацией кабелей подключение аттенюатора",
      "QMV-46 с присоединенным переходом P719NM50NM.1. Установить ослабление аттенюатора 15 дБ, либо выбрать автоматическое",
      "управление аттенюатором QMV-46. Для осуществления измеренния нажать кнопку \"Измерение -15 дБ\".",
      "",
      "7. Установить ослабление аттенюатора 50 дБ, либо выбрать автоматическое управление аттенюатором QMV-46. Для осуществления",
      "измеренния нажать кнопку \"Измерение -50 дБ\".",
      "",
      "8. Установить ослабление аттенюатора 70 дБ, либо выбрать автоматическое управление аттенюатором QMV-46. Для осуществления",
      "измеренния нажать кнопку \"Измерение -70 дБ\".",
      "",
      "9. Установить ослабление аттенюатора 90 дБ, либо выбрать автоматическое управление аттенюатором QMV-46. Для осуществления",
      "измеренния нажать кнопку \"Измерение -90 дБ\".",
  };
  return lines;
}

// The same nine steps as the Russian memo under the same numbers, but with line breaks of its own,
// so the two lists cannot be compared line by line. A change of method has to go into both. Quoted
// button names such as "Measurement -50 dB" repeat the captions in AppendPerf757EnglishTexts and
// have to change together with them.
const TPerf757Lines& Perf757English_me757a() {
  // The frequencies 300 kHz, 2 GHz and 3.2 GHz are the three of PerfTransmissionHz, which the
  // Russian memo writes as 0.3, 2000 and 3200 MHz. Steps 6 to 9 here have the attenuator set by
  // hand, while the Russian ones also offer its automatic control.
  static const TPerf757Lines lines{
      "1. Place the Analyzer and QMV-46 Stepped Attenuator in vertical position at 20-25 cm distance between them. Connect Input of the Stepped ",
      "Attenuator with the attached -MM- adapter to Port 2 of the Analyzer by C916NMNF.01 coaxial cable. Connect Output of QMV-46 Stepped Attenuator ",
      "to Port 1 of the Analyzer by C916NMNM.01 coaxial cable. Arrange the coaxial cables to minimize cable repeatability errors.",
      "",
      "2. Enter the certified attenuator values for the readings of 15 dB, 50 dB, 70 dB, and 90 dB at frequencies of 300 kHz, 2 GHz, and 3.2 GHz into ",
      "\"Stepped Attenuator Certified Value [dB]\" column.",
      "",
      "3. Disconnect the coaxial cables from the QMV-46. Perform Full 2-Port Calibration connecting OPEN, SHORT and LOAD to the free connectors of the ",
      "coaxial cables. Use direct connection of free connectors of coaxial cables as THRU Standard. To perform Full 2-Port Calibration open Calibration Menu ",
      "by clicking \"Calibration\" button. In Calibration Menu select Calibration Kit. Then select gender of the Calibration Standards to fit each connector. Carry ",
      "out Full 2-Port Calibration. Close Calibration menu  to return to this page.",
      "",
      "4. Click \"Measurement 5 dB\" button (coaxial cables connected together).",
      "",
      "5. Click \"Measurement 15 dB\" button (coaxial cables connected together).",
      "",
      "6. Disconnect the coaxial cables. Restore connection to the Stepped Attenuator with minimal cable deformation. Set the Stepped Attenuator to 15 dB. ",
      "Then click \"Measurement -15 dB\" button.",
      "",
      "7. Set the Stepped Attenuator to 50 dB. Then click \"Measurement -50 dB\" button.",
      "",
      "8. Set the Stepped Attenuator to 70 dB. Then click \"Measurement -70 dB\" button.",
      "",
      "9. Set the Stepped Attenuator to 90 dB. Then click \"Measurement -90 dB\" button.",
  };
  return lines;
}

// Memo of the phase page, built once and shared like the one above. The phase is read at the same
// five attenuator settings, 0, 10, 65, 85 and 105 dB, first without the airline and then with it,
// so that each reading with the line has a counterpart without it. Step 5 repeats the whole course
// for S12.
const TPerf757Lines& Perf757Russian_me757b() {
  // The calibration in step 2 uses the joint with the attenuator, set to 15 dB, as its through
  // connection. The later phases are therefore relative to the path in that state, and steps 3 and
  // 4 rest on the same calibration. This is also why step 1 asks for a cable layout that can take
  // the airline with little bending.
  static const TPerf757Lines lines{
      "1. Расположить измерительные кабели так, чтобы дальнейшая калибровка ИККПО и присоединение линии 05S727-K100 между выходом QMV-46 ",
      "«ВЫХОД 50 @» и кабелем C916NMNM.01 не привели к существенной их деформации.",
      "",
      "2. Установить ослабление аттенюатора 15 дБ. Отсоединить кабель C916NMNM.01 от выхода аттенюатора и выполнить калибровку «Частотная ",
      "характ. расширенная» этого соединения, подключив к свободному концу кабеля C916NMNM.01 меры КЗ, ХХ и нагрузки, в качестве перемычки ",
      "восстановить соединение с аттенюатором. Для осуществления калибровки  - перейти в меню калибровки кнопкой \"Калибровка S21 (Атт=15 ",
      "дБ)\". ",
      "В меню калибровки установить калибровочный набор и меры, соответствующие типам разъемов. Затем перейти в меню калибровки ",
      "«Частотная ",
      "характ. расширенная» и выполнить калибровку. По выходу из меню «Частотная характ.расширенная» производится возврат на данную ",
      "страницу теста. ",
      "",
      "3. Устанавливая ослабление аттенюатора на 0 дБ,10 дБ, 65 дБ, 85 дБ,105 дБ произвести измерение фазы S21 без линии с помощью ",
      "соответствующих кнопок \"Фаза S21 без линии\".",
      "",
      "4. Отсоединить измерительный кабель C916NMNM.01 от выхода QMV-46. Присоединить к выходу QMV-46 линию 05S727-K100. Для этого ",
      "вставить ",
      "в цангу разъема «ВЫХОД 50 @» аттенюатора внутренний проводник линии, сверху аккуратно надеть внешний проводник линии и закрутить ",
      "гайку с помощью тарированного ключа. С соблюдением минимальной деформации присоединить к свободному разъему линии измерительный ",
      "кабель C916NMNM.01. Изменяя ослабление аттенюатора на 0 дБ, 10 дБ, 65 дБ,  85 дБ, 105 дБ произвести измерение фазы S21 c линией с ",
      "помощью соответствующих кнопок \"Фаза S21 с линией\".",
      "",
      "5. Поверку измерения фазы  S12 выполнить аналогично измерениям фазы S21 по пунктам 2-4 перевернув  аттенюатор QMV-46 так, чтобы его ",
      "выход соединялся измерительным кабелем C916NMNM.01 с портом «PORT 2» ИККПО.",
  };
  return lines;
}

// Step 5 reaches the S12 arrangement by another route than the Russian memo. Here the cables come
// off the analyzer, the attenuator is turned around and the cables are swapped; there the
// attenuator is turned so that its output meets port 2. Both end with the C916NMNM.01 cable
// between the attenuator output and port 2.
const TPerf757Lines& Perf757English_me757b() {
  // Steps 3 and 4 point to a button by its column heading as well as by its setting, because the
  // captions from "Att = 0 dB" to "Att = 105 dB" occur in four groups on the page. In step 4 the
  // inner conductor goes in before the outer one, which then encloses it; a rewording has to keep
  // that order.
  static const TPerf757Lines lines{
      "1. Arrange the coaxial cable to minimize cable repeatability errors.",
      "",
      "2. Set the Stepped Attenuator to 15 dB. Disconnect C916NMNM.01 cable from the QMV-46 Stepped Attenuator  Output. Perform One Path 2-Port Calibration ",
      "between free connector of C916NMNM.01 Cable and the Stepped Attenuator Output. For calibration connect OPEN, SHORT and LOAD to the free ",
      "connector of the C916NMNM.01 Cable. Restore connection to the Stepped Attenuator Output as THRU Standard. To perform Calibration open Calibration ",
      "Menu by clicking \"S21 Calibration (Att = 15 dB)\" button. In Calibration Menu select Calibration Kit. Then select gender of the Calibration Standards -F- ",
      "(female). Carry out One Path 2-Port Calibration. Close Calibration menu  to return to this page.",
      "",
      "3. With C916NMNM.01 Cable connected to the Stepped Attenuator Output carry out measurements of Phase S21 without Airline. Set the Stepped ",
      "Attenuator to  0 dB, 10 dB, 65 dB, 85 dB, 105 dB then click the corresponding button in \"Phase without Airline\" column.",
      "",
      "4. Disconnect C916NMNM.01 Cable from the Stepped Attenuator Output. Connect 05S727-K100 Airline to the Stepped Attenuator Output. Insert the inner ",
      "conductor of the Airline into the output connector of the Stepped Attenuator. Then put on the outer conductor of the Airline and tighten the screw nut using ",
      "a calibrated wrench. Connect C916NMNM.01 Cable to the other end of the Airline. Carry out measurements of Phase S21 with the Airline. Set the Stepped ",
      "Attenuator to 0 dB, 10 dB, 65 dB, 85 dB, 105 dB, then click corresponding button in \"Phase with Airline\" column.",
      "",
      "5. Disconnect the coaxial cables from the Analyzer Ports. Turn around the Stepped Attenuator. Swap the coaxial cables connected to Port 1 and Port 2 of ",
      "the Analyzer. Repeat steps 2-4 to measure Phase S12",
  };
  return lines;
}

// Memo of the page for fixed attenuators. Two attenuators give three checks: 20 dB, 40 dB, and
// both in series for 60 dB, since attenuations in dB add up. Step 1 therefore asks for certified
// values of 20 and 40 dB alone.
const TPerf757Lines& Perf757Russian_me758() {
  // One two-port calibration in step 2 serves all three measurements, so steps 4 and 5 tell the
  // operator to leave the settings and the calibration untouched. Step 5 adds the 20 dB attenuator
  // to the 40 dB one already in place, which makes the order of the measurements part of the
  // method.
  static const TPerf757Lines lines{
      "1. Заполнить колонку \"Аттестованное ослабление аттенюатора, дБ\" для установленных значений ослабления аттенюатора  ",
      "20, 40  дБ и для частот 0.3, 2000, 3200 МГц.",
      "",
      "2. Присоединить к порту 1 измерительный кабель C916NMNM.01, а к порту 2 кабель C916NMNF.01 и  выполнить двухпортовую ",
      "калибровку. Для осуществления двухпортовой калибровки  - перейти в меню калибровки кнопкой \"Калибровка\". В меню ",
      "калибровки установить калибровочный набор и меры, соответствующие типам разъемов. Затем перейти в меню ",
      "двухпортовой ",
      "калибровки и выполнить калибровку. По выходу из меню двухпортовой калибровки производится возврат на данную страницу ",
      "теста. ",
      "",
      "3. Поверку измерения модуля коэффициента передачи |S21| минус 20дБ и |S12| минус 20дБ выполнить с аттенюатором 20 дБ ",
      "05AS863-K20S3. Подключить к соединителям измерительных кабелей аттенюатор 20 дБ и нажать кнопку \"Измерение -20 дБ\".",
      "",
      "4. Поверку измерения модуля коэффициента передачи |S21| минус 40дБ и |S12| минус 40дБ выполнить с аттенюатором 40 дБ ",
      "05AS863-K40S3. Не нарушая установок и калибровки вместо аттенюатора 20 дБ подключить аттенюатор 40 дБ и нажать ",
      "кнопку \"Измерение -40 дБ\".",
      "",
      "5. Поверку измерения модуля коэффициента передачи |S21| минус 60 дБ и |S12| минус 60 дБ выполнить с аттенюаторами 20 дБ ",
      "05AS863-K20S3 и 40 дБ 05AS863-K40S3. Не нарушая установок и калибровки в дополнение к аттенюатору 40 дБ подключить  ",
      "аттенюатор 20 дБ и нажать кнопку \"Измерение -60 дБ\".",
  };
  return lines;
}

// The English counterpart keeps the five steps but names the attenuators by their values, where
// the Russian memo also gives their type designations. The cables stay named by type, because step
// 2 puts a different one on each port. The quoted "Calibration" and "Measurement -20 dB", "-40 dB"
// and "-60 dB" are the captions of the bt758 buttons below.
const TPerf757Lines& Perf757English_me758() {
  static const TPerf757Lines lines{
      "1. Enter the certified attenuator values for the rated values of 20 dB, 40 dB at frequencies of 300 kHz, 2 GHz, and 3.2 GHz into \"Certified ",
      "Attenuator Value [dB]\" column.",
      "",
      "2. Connect C916NMNM.01 coaxial Cable to Port 1 of the Analyzer. Connect C916NMNF.01 coaxial Cable to Port 2 of the Analyzer. Perform ",
      "Full 2-Port Calibration connecting Calibration Standards to the free connectors of the coaxial cables. Use direct connection of the free ",
      "connectors of the coaxial cables as THRU Standard. To perform Full 2-Port Calibration open Calibration Menu by clicking \"Calibration\" ",
      "button. In Calibration Menu select Calibration Kit. Then select gender of the Calibration Standards to fit each connector. Carry out Full ",
      "2-Port Calibration. Close Calibration menu  to return to this page.",
      "",
      "3. Connect Fixed Attenuator 20 dB to coaxial cable connectors. Click \"Measurement -20 dB\" button.",
      "",
      "4. Connect Fixed Attenuator 40 dB to coaxial cable connectors. Click \"Measurement -40 dB\" button.",
      "",
      "5. Connect Fixed Attenuators 20 dB and 40 dB together to coaxial cable connectors. Click \"Measurement -60 dB\" button.",
  };
  return lines;
}

// Memo of the reflection page. Each port is measured twice with opposite connector genders: first
// with male standards and the male end of the airline on the port itself, then through an adapter
// with female standards and the female end. In both passes the load that closes the line has the
// same gender as the line's end at the port.
const TPerf757Lines& Perf757Russian_me759() {
  // Step 5 calibrates again because the adapter fitted in step 4 moves the measuring plane from
  // the port to the adapter's free end; the calibration of step 2 does not hold there. Measurement
  // 1 thus belongs to the first calibration and measurement 2 to the second, and the steps cannot
  // be regrouped by kind.
  static const TPerf757Lines lines{
      "1. Установить поверяемый прибор в вертикальное положение.",
      "",
      "2. Выполнить однопортовую калибровку порта 1. Для чего перейти в меню калибровки кнопкой \"Калибровка 1\". В меню калибровки выбрать",
      "калибровочный набор, и меры с соединителем типа «вилка». Затем перейти в меню однопортовой калибровки и выполнить калибровку. По ",
      "выходу из",
      "меню однопортовой калибровки производится возврат на данную страницу теста.",
      "",
      "3. Присоединить к порту 1 линию 05S728-K100 со стороны разъема «вилка» в следующей последовательности: вставить в цангу гнезда порта 1 ",
      "внутренний проводник линии; сверху аккуратно надеть внешний проводник и закрутить гайку с помощью тарированного ключа. Присоединить к ",
      "свободному разъему линии нагрузку с соединителем типа «вилка» из калибровочного набора. Нажать кнопку \"Измерение 1\".",
      "",
      "4. Присоединить к порту 1 адаптер-переход P719NM50NM.1 из комплекта QMV-46. ",
      "",
      "5. Выполнить однопортовую калибровку порта 1. Для чего перейти в меню калибровки кнопкой \"Калибровка 2\". В меню калибровки выбрать ",
      "меры ",
      "с соединителем типа  «гнездо». Затем перейти в меню однопортовой калибровки и выполнить калибровку. По выходу из меню однопортовой ",
      "калибровки производится возврат на данную страницу теста.",
      "",
      "6. Присоединить к указанному адаптеру-переходу линию 05S728-K100 со стороны  разъема «гнездо». Присоединить к свободному разъему линии",
      "нагрузку с соединителем типа «гнездо» из калибровочного набора.  Нажать кнопку \"Измерение 2\".",
      "",
      "7. Повторить пункты 2 - 6 для порта 2.",
  };
  return lines;
}

// The button names quoted here fit either port: the caption table gives "Calibration 1",
// "Calibration 2", "Measurement 1" and "Measurement 2" to two buttons each, and the labels "Port
// 1" and "Port 2" tell them apart. That lets step 7 send the operator back through steps 2 to 6
// without naming other buttons.
const TPerf757Lines& Perf757English_me759() {
  // The calibration kit is chosen in step 2 and kept; step 5 changes the gender of the standards
  // alone.
  static const TPerf757Lines lines{
      "1. Place the Analyzer in vertical position.",
      "",
      "2. Perform Full 1-Port Calibration of Port 1. Open calibration menu by clicking \"Calibration 1\" button. In Calibration Menu select Calibration Kit. Then select ",
      "gender of the Calibration Standards -M- (Male). Carry out Full 1-Port Calibration. Close Calibration menu  to return to this page.",
      "",
      "3. Connect 05S728-K100 Airline (male connector side) to Port 1 in the following manner: insert the inner conductor of the Airline into Port 1 connector; put on ",
      "the outer conductor and tighten the screw nut using the calibrated wrench. Connect male type LOAD to the free connector of the Airline. Click ",
      "\"Measurement 1\" button.",
      "",
      "4. Connect -MM- adapter to Port 1 of the Analyzer.",
      "",
      "5. Perform Full 1-Port Calibration of Port 1 with the attached -MM- adapter. Open calibration menu by clicking \"Calibration 2\" button. In Calibration Menu select ",
      "gender of the Calibration Standards -F- (Female). Carry out Full 1-Port Calibration. Close Calibration menu to return to this page.",
      "",
      "6. Connect  05S728-K100 Airline (female connector side) to Port 1 with the attached -MM- adapter. Connect female type LOAD to the free connector of the ",
      "Airline. Click \"Measurement 2\" button.",
      "",
      "7. Repeat steps. 2 - 6 for Port 2.",
  };
  return lines;
}

}  // namespace

// Finds the Russian memo of a control by its exact name: "me758" gives the fixed attenuator steps,
// while "me757" matches nothing and gives an empty list. The reference points to a static list, so
// it stays valid after the call and the caller owns nothing.
const std::vector<std::string>& Perf757RussianMemo(const std::string& name) {
  // Filled on the first call, which also builds all four Russian lists. The map holds their
  // addresses, not copies, and this works because each list is a static of its function. A new
  // memo needs an entry here besides its function, or its name ends at the empty list.
  static const std::map<std::string, const TPerf757Lines*> memos{
      {"me757a", &Perf757Russian_me757a()},
      {"me757b", &Perf757Russian_me757b()},
      {"me758", &Perf757Russian_me758()},
      {"me759", &Perf757Russian_me759()},
  };
  // Being static, the empty list can be returned by reference like the others, and callers can
  // loop over the result without a check.
  static const TPerf757Lines none;
  const auto it = memos.find(name);
  return it == memos.end() ? none : *it->second;
}

// Adds the English texts of the four pages to the end of the list: the captions first, then the
// memos, then the grid templates. Entries already in the list stay as they are. Nothing looks for
// duplicates, so a second call on the same list would add every text again.
void AppendPerf757EnglishTexts(std::vector<TPerfEnglishText>& t) {
  using K = TPerfTextKind;
  // The start of a name decides the kind of its entry in the loop below, so a new label has to
  // begin with "lb" and a check box with "cb". Captions may repeat, as "Att = 0 dB" does, and then
  // the name alone separates the controls. Captions quoted in the English memos have to keep the
  // same wording there.
  const std::pair<const char*, const char*> captions[] = {
      {"lb757a_1", "7.6.7 Accuracy of Transmission Measurement (Magnitude) "},
      {"bt757aCal", "Calibration"},
      {"bt757a5dB", "Measurement 5 dB"},
      {"bt757a15dB", "Measurement 15 dB"},
      {"bt757a_15dB", "Measurement -15 dB"},
      {"bt757a_50dB", "Measurement -50 dB"},
      {"bt757a_70dB", "Measurement -70 dB"},
      {"bt757a_90dB", "Measurement -90 dB"},
      {"bt757aHelp", "Help"},
      {"bt757aHRet", "Page Up"},
      {"bt757aPrint", "Print Table"},
      {"bt757aSaveAtt", "Save Attenuator Data"},
      {"bt757aRecallAtt", "Recall Attenuator Data"},
      {"lb757b_1", "7.6.7 Accuracy of Transmission Measurement (Phase) "},
      {"lb757b_2", "Phase without Airline:"},
      {"lb757b_3", "Phase with Airline:"},
      {"lb757b_4", "Phase without Airline:"},
      {"lb757b_5", "Phase with Airline:"},
      {"bt757b21Cal", "S21 Calibration  (Att = 15 dB)"},
      {"bt757b12Cal", "S12 Calibration  (Att = 15 dB)"},
      {"bt757b21_0dB", "Att = 0 dB"},
      {"bt757b21_10dB", "Att = 10 dB"},
      {"bt757b21_65dB", "Att = 65 dB"},
      {"bt757b21_85dB", "Att = 85 dB"},
      {"bt757b21_105dB", "Att = 105 dB"},
      {"bt757b21_0dB_L", "Att = 0 dB"},
      {"bt757b21_10dB_L", "Att = 10 dB"},
      {"bt757b21_65dB_L", "Att = 65 dB"},
      {"bt757b21_85dB_L", "Att = 85 dB"},
      {"bt757b21_105dB_L", "Att = 105 dB"},
      {"bt757b12_0dB", "Att = 0 dB"},
      {"bt757b12_10dB", "Att = 10 dB"},
      {"bt757b12_65dB", "Att = 65 dB"},
      {"bt757b12_85dB", "Att = 85 dB"},
      {"bt757b12_105dB", "Att = 105 dB"},
      {"bt757b12_0dB_L", "Att = 0 dB"},
      {"bt757b12_10dB_L", "Att = 10 dB"},
      {"bt757b12_65dB_L", "Att = 65 dB"},
      {"bt757b12_85dB_L", "Att = 85 dB"},
      {"bt757b12_105dB_L", "Att = 105 dB"},
      {"cb757bAuto", "Automatically Control Stepped Att. QMV-46"},
      {"bt757bHelp", "Help"},
      {"bt757bPrint", "Print Table"},
      {"bt757bSaveLine", "Save Airline Data"},
      {"bt757bRecallLine", "Recall Airline Data"},
      {"bt757bResetLine", "Reset Airline Data"},
      {"lb758_1", "7.6.8 Accuracy of Transmission Measurement (Magnitude)"},
      {"bt758Cal", "Calibration"},
      {"bt758M20", "Measurement -20 dB"},
      {"bt758M40", "Measurement -40 dB"},
      {"bt758M60", "Measurement -60 dB"},
      {"bt758SaveAtt", "Save Attenuator Data"},
      {"bt758RecallAtt", "Recall Attenuator Data"},
      {"lb759_1", "7.6.9 Accuracy of Reflection Measurement (Magnitude and Phase)"},
      {"lb759P1", "Port 1"},
      {"lb759P2", "Port 2"},
      {"bt759Cal1", "Calibration 1"},
      {"bt759Cal12", "Calibration 2"},
      {"bt759Cal2", "Calibration 1"},
      {"bt759Cal22", "Calibration 2"},
      {"bt759_11", "Measurement 1"},
      {"bt759_12", "Measurement 2"},
      {"bt759_21", "Measurement 1"},
      {"bt759_22", "Measurement 2"},
      {"bt759Print", "Print Table"},
      {"bt759SaveLine", "Save Airline Data"},
      {"bt759RecallLine", "Recall Airline Data"},
      {"bt759ResetLine", "Reset Airline Data"},
  };
  for (const auto& [name, caption] : captions) {
    const std::string n = name;
    // Searching backwards from position 0 can match at the very start alone, which makes rfind a
    // prefix test. "lb759P1" becomes a label and "cb757bAuto" a check box; any other name, such as
    // "bt758Cal", falls through to button without a check of its prefix.
    const K kind = n.rfind("lb", 0) == 0 ? K::Label : n.rfind("cb", 0) == 0 ? K::CheckBox : K::Button;
    // A caption is stored as a text list of one line, in the same field that takes all the lines
    // of a memo. The last field holds grid columns and stays empty for everything but grids.
    t.push_back({n, kind, {caption}, {}});
  }
  // The memo names are the keys of Perf757RussianMemo, so each memo can be found in both languages
  // under one name. A renamed memo has to change in both places.
  t.push_back({"me757a", K::Memo, Perf757English_me757a(), {}});
  t.push_back({"me757b", K::Memo, Perf757English_me757b(), {}});
  t.push_back({"me758", K::Memo, Perf757English_me758(), {}});
  t.push_back({"me759", K::Memo, Perf757English_me759(), {}});
  // The grid entries come from the page classes through static calls, so no page object has to
  // exist when the texts are gathered.
  t.push_back(TPerf757a::EnglishGrid());
  t.push_back(TPerf757b::EnglishGrid());
  t.push_back(TPerf758::EnglishGrid());
  t.push_back(TPerf759::EnglishGrid());
}
