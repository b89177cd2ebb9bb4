#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The page in a real headless Chromium, driven by Selenium with the keyboard, against
tg5740ctl serve --http and the virtual instrument.
Usage: web_page.py TG5740CTL TG5740-SIM [SHOT_DIR]  (SHOT_DIR keeps the pictures)"""
import os
import sys
import tempfile

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

from web_support import Failure, Rig, browser, wait_for, write_wav

# Roles of the controls a user works, in Chromium's accessibility tree.
CONTROL_ROLES = {"button", "textbox", "combobox", "checkbox", "switch", "spinbutton", "slider"}


def check(condition, text):
    if not condition:
        raise Failure(text)


def text_of(driver, element_id):
    return driver.find_element(By.ID, element_id).text


def open_page(driver, rig):
    driver.get(rig.url)
    wait_for("the page ready", lambda: driver.execute_script(
        "return document.body.dataset.ready === 'true'"))


def type_into(driver, element_id, text):
    field = driver.find_element(By.ID, element_id)
    field.send_keys(Keys.CONTROL, "a")
    field.send_keys(text)
    return field


def check_labels(driver):
    """Every control the keyboard reaches has a name in the accessibility tree."""
    driver.execute_cdp_cmd("Accessibility.enable", {})
    nodes = driver.execute_cdp_cmd("Accessibility.getFullAXTree", {})["nodes"]
    controls = [n for n in nodes if not n.get("ignored") and
                n.get("role", {}).get("value") in CONTROL_ROLES]
    unnamed = [n.get("role", {}).get("value") for n in controls
               if not str(n.get("name", {}).get("value", "")).strip()]
    check(len(controls) >= 30, "only %d controls in the accessibility tree" % len(controls))
    check(not unnamed, "controls without a name: %s" % unnamed)
    names = [str(n["name"]["value"]) for n in controls]
    twice = sorted({name for name in names if names.count(name) > 1})
    check(not twice, "controls that a screen reader cannot tell apart: %s" % twice)


def check_keyboard_reach(driver):
    """Tab alone visits every enabled control of the page."""
    wanted = set(driver.execute_script(
        "return [...document.querySelectorAll('input, select, button')]"
        ".filter(e => !e.disabled && e.offsetParent !== null && !e.closest('dialog'))"
        ".map(e => e.id)"))
    driver.find_element(By.TAG_NAME, "body").click()
    driver.execute_script("document.activeElement.blur()")
    seen = set()
    for _ in range(len(wanted) * 2):
        ActionChains(driver).send_keys(Keys.TAB).perform()
        seen.add(driver.switch_to.active_element.get_attribute("id"))
    check(wanted <= seen, "not reached with Tab: %s" % sorted(wanted - seen))


def shot(driver, folder, name, width):
    """The whole page at `width` CSS pixels, as a phone (below 600) or a desktop shows it."""
    metrics = {"width": width, "height": 800, "deviceScaleFactor": 1, "mobile": width < 600}
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", metrics)
    metrics["height"] = driver.execute_script("return document.documentElement.scrollHeight")
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", metrics)
    wide = driver.execute_script("return document.documentElement.scrollWidth")
    check(wide <= width, "the page is %d pixels wide at a width of %d" % (wide, width))
    path = os.path.join(folder, name)
    driver.save_screenshot(path)
    driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
    return path


def memory_shown(driver, memory):
    return driver.execute_script("return g_memory[arguments[0]]", memory)


def check_16k(driver, rig):
    """A WAV loaded into the 16K memory with its choices; a send cancelled from the page, then
    one that goes through; the memory read back and drawn."""
    wav = os.path.join(rig.work, "two.wav")
    write_wav(wav)
    driver.find_element(By.ID, "m16k-file").send_keys(wav)
    wait_for("the 16K preview", lambda: "Preview of two.wav" in text_of(driver, "m16k-note"))
    found = text_of(driver, "m16k-found")
    check(all(word in found for word in ("WAV", "2 channels", "480 samples", "48000 Hz")), found)
    first = memory_shown(driver, "16k")
    Select(driver.find_element(By.ID, "m16k-channel")).select_by_index(1)
    wait_for("the second channel previewed", lambda: "Read: channel 2," in text_of(driver, "m16k-found"))
    previewed = memory_shown(driver, "16k")
    check(len(previewed) == 16384 and previewed != first, "the second channel's preview")
    check_labels(driver)
    # A file the reader refuses: its reason on the page, the preview kept.
    bad = os.path.join(rig.work, "bad.npy")
    with open(bad, "wb") as f:
        f.write(b"\x93NUMPY\x01\x00\x10\x00{'descr': '<q8'}")
    driver.find_element(By.ID, "m16k-file").send_keys(bad)
    wait_for("the reader's refusal", lambda: "bad.npy" in text_of(driver, "m16k-import-error"))
    check(memory_shown(driver, "16k") == previewed, "a refused file changed the preview")

    # Cancelled from the page during the send: the instrument got only the points before.
    # The bar below the memories leaves them as wide as they were.
    def panel_width():
        return driver.find_element(By.CSS_SELECTOR, ".memory[data-memory='16k']").rect["width"]
    width = panel_width()
    driver.find_element(By.ID, "m16k-send").send_keys(Keys.ENTER)
    wait_for("the transfer's bar", lambda: driver.find_element(By.ID, "transfer").is_displayed())
    check(panel_width() == width, "the memory's panel %d wide during a transfer, %d before" %
          (panel_width(), width))
    driver.find_element(By.ID, "cancel").send_keys(Keys.ENTER)
    wait_for("the page saying the send stopped", lambda: "stopped at point" in
             text_of(driver, "m16k-note"), 120)
    lines = rig.log_lines()
    after = lines[len(lines) - 1 - lines[::-1].index("arc16"):]
    got = [line for line in after if line.startswith("arp16:")]
    check(0 < len(got) < 16384 and after[-1] == "are",
          "the stopped send: %d points, then %s" % (len(got), after[-1:]))
    wait_for("the transfer's bar hidden", lambda: not driver.find_element(
        By.ID, "transfer").is_displayed())

    # A later send goes through, and the instrument has the preview.
    driver.find_element(By.ID, "m16k-send").send_keys(Keys.ENTER)
    wait_for("the 16K memory sent", lambda: "points sent to the instrument" in
             text_of(driver, "m16k-note"), 180)
    sent = rig.memory("arp16")
    check([sent.get(a) for a in range(16384)] == previewed, "the instrument's 16K memory differs")

    # Read from the instrument: the points shown and drawn are the instrument's.
    driver.execute_script("g_memory['16k'] = null; drawMemory('16k')")
    driver.find_element(By.ID, "m16k-read").send_keys(Keys.ENTER)
    wait_for("the 16K memory read", lambda: "read from the instrument" in
             text_of(driver, "m16k-note"), 180)
    check(memory_shown(driver, "16k") == previewed, "the memory read differs from the one sent")
    drawn = driver.execute_script(
        "const c = document.getElementById('m16k-canvas');"
        "const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;"
        "let n = 0; for (let i = 0; i < d.length; i += 4) { if (d[i + 1] > 150 && d[i] < 120) ++n; }"
        "return n;")
    check(drawn > 800, "the read memory is not drawn (%d pixels of its line)" % drawn)


def main(ctl, sim, shots):
    # The line's fastest rate, so that the 16K memory goes in seconds.
    rig = Rig(ctl, sim, ["--baud", "115200", "--fast-reads"])
    driver = browser()
    try:
        open_page(driver, rig)
        # The identity, as the instrument gave it.
        check(text_of(driver, "unit").startswith("TG5740"), "unit: " + text_of(driver, "unit"))
        check(text_of(driver, "id-answers") == "yes", "the page says the unit does not answer")
        check(text_of(driver, "id-device") == rig.link, "device: " + text_of(driver, "id-device"))
        check_labels(driver)
        check_keyboard_reach(driver)

        # A frequency typed, with its unit, and Enter for "Set": it reaches the instrument.
        type_into(driver, "frequency", "12.5")
        Select(driver.find_element(By.ID, "frequency-unit")).select_by_visible_text("kHz")
        driver.find_element(By.ID, "frequency").send_keys(Keys.ENTER)
        wait_for("frq:12500 at the instrument", lambda: rig.got_frequency(12500))
        wait_for("the frequency shown as set", lambda: "dirty" not in
                 driver.find_element(By.ID, "frequency").get_attribute("class"))

        # Beyond the limits: the hint says so, and the held value is what is sent and shown.
        type_into(driver, "frequency", "900")
        Select(driver.find_element(By.ID, "frequency-unit")).select_by_visible_text("MHz")
        driver.find_element(By.ID, "set").send_keys(Keys.ENTER)
        wait_for("the hint of a held frequency", lambda: "frequenc" in text_of(driver, "hint"))
        wait_for("the held frequency at the instrument", lambda: rig.got_frequency(15000000))
        check(driver.find_element(By.ID, "frequency").get_attribute("value") == "15" and
              Select(driver.find_element(By.ID, "frequency-unit")).first_selected_option.text ==
              "MHz", "the held frequency is not shown")

        # The output switch goes at once, with the space bar.
        output = driver.find_element(By.ID, "output")
        before = output.get_attribute("aria-pressed")
        output.send_keys(Keys.SPACE)
        expected = "OT1" if before == "false" else "OT0"
        wait_for(expected + " at the instrument", lambda: rig.log_has(expected))
        wait_for("the switch shown", lambda: output.get_attribute("aria-pressed") != before)

        # A CSV loaded in the browser is shown as a preview, and "Send" sends exactly it.
        values = [(a * 13) % 4095 - 2047 for a in range(4096)]
        csv = os.path.join(rig.work, "wave.csv")
        with open(csv, "w") as f:
            f.write("address,value\n" + "".join("%d,%d\n" % (a, v) for a, v in enumerate(values)))
        driver.find_element(By.ID, "m4k-file").send_keys(csv)
        wait_for("the preview", lambda: "Preview" in text_of(driver, "m4k-note"))
        check(not rig.log_has("arc4"), "a preview was sent")
        driver.find_element(By.ID, "m4k-send").send_keys(Keys.ENTER)
        wait_for("the memory sent", lambda: "points sent to the instrument" in text_of(driver, "m4k-note"), 180)
        sent = rig.memory("arp4")
        differ = [a for a in range(4096) if sent.get(a) != values[a]]
        check(not differ, "the instrument's memory differs at %d addresses, from %s: %s, not %s"
              % (len(differ), differ[:1], [sent.get(a) for a in differ[:3]],
                 [values[a] for a in differ[:3]]))

        # "Download CSV" gives the memory shown, in the CSV the tool writes.
        downloads = os.path.join(rig.work, "downloads")
        os.makedirs(downloads)
        driver.execute_cdp_cmd("Browser.setDownloadBehavior",
                               {"behavior": "allow", "downloadPath": downloads})
        driver.find_element(By.ID, "m4k-download").send_keys(Keys.ENTER)
        saved = os.path.join(downloads, "tg5740-4k.csv")
        wait_for("the downloaded CSV", lambda: os.path.exists(saved) and os.path.getsize(saved))
        with open(saved) as f, open(csv) as original:
            check(f.read() == original.read(), "the downloaded CSV differs from the memory")

        check_16k(driver, rig)

        # Changes made over the SCPI socket and by another script appear on the open page,
        # without a reload.
        check(rig.scpi("FUNC TRI", "*OPC?") == ["1"], "the SCPI socket did not take FUNC TRI")
        wait_for("the SCPI change on the page", lambda: Select(
            driver.find_element(By.ID, "waveform")).first_selected_option.text == "triangle")
        status, answer = rig.json("POST", "/api/state", {"level": 1.5})
        check(status == 200, str(answer))
        wait_for("the other client's change on the page", lambda: driver.find_element(
            By.ID, "level").get_attribute("value") == "1.5")

        # Pictures at a desktop's and a phone's width, the transfer's bar gone.
        wait_for("the transfer's bar hidden", lambda: not driver.find_element(
            By.ID, "transfer").is_displayed())
        shot(driver, shots, "web-desktop.png", 1280)
        shot(driver, shots, "web-phone.png", 390)
        print("web_page: identity, Set, held value, output, CSV sent, a WAV into 16K, cancel, "
              "read, feed, labels, keyboard")
    finally:
        driver.quit()
        rig.stop()

    # Beyond loopback the page asks for the token once, and the change then goes through.
    rig = Rig(ctl, sim, ["--listen", "127.0.0.2"])
    driver = browser()
    try:
        open_page(driver, rig)
        type_into(driver, "frequency", "777").send_keys(Keys.ENTER)
        wait_for("the token dialog", lambda: driver.find_element(By.ID, "token-dialog").is_displayed())
        check(not rig.got_frequency(777000), "a change without the token was sent")
        driver.find_element(By.ID, "token").send_keys("not-the-token" + Keys.ENTER)
        wait_for("the refusal", lambda: "token" in text_of(driver, "error"))
        check(not rig.got_frequency(777000), "a change with a wrong token was sent")
        driver.find_element(By.ID, "set").send_keys(Keys.ENTER)
        wait_for("the token dialog again",
                 lambda: driver.find_element(By.ID, "token-dialog").is_displayed())
        driver.find_element(By.ID, "token").send_keys(rig.token + Keys.ENTER)
        wait_for("777 kHz sent with the token", lambda: rig.got_frequency(777000))
        print("web_page: beyond loopback a change needs the token, which the page asks once")
    finally:
        driver.quit()
        rig.stop()


if __name__ == "__main__":
    folder = sys.argv[3] if len(sys.argv) > 3 else tempfile.mkdtemp(prefix="tg5740-shots.")
    os.makedirs(folder, exist_ok=True)
    try:
        main(sys.argv[1], sys.argv[2], folder)
        print("web_page: pictures in %s" % folder)
    except Failure as failure:
        print("web_page: FAIL: %s" % failure, file=sys.stderr)
        sys.exit(1)
