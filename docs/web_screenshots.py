#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The README's pictures of the web page, from the real page in headless Chromium against
tg5740ctl serve --http and the virtual instrument: docs/web-page.png at a desktop's width,
docs/web-phone.png at a phone's. Usage: web_screenshots.py TG5740CTL TG5740-SIM OUT_DIR"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402

from web_support import Rig, browser, wait_for, write_wav  # noqa: E402


def picture(driver, path, width):
    metrics = {"width": width, "height": 800, "deviceScaleFactor": 1, "mobile": width < 600}
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", metrics)
    metrics["height"] = driver.execute_script("return document.documentElement.scrollHeight")
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", metrics)
    driver.execute_script("document.activeElement.blur()")
    driver.save_screenshot(path)


def main(ctl, sim, out):
    rig = Rig(ctl, sim)
    driver = browser()
    try:
        # A state worth showing, set as a user would: a 4K memory of a damped sine sent, a
        # frequency typed, a value the instrument holds (its hint on the page), the output on,
        # a WAV loaded into the 16K memory and previewed.
        points = [round(1900 * math.exp(-3 * a / 4096) * math.sin(2 * math.pi * 6 * a / 4096))
                  for a in range(4096)]
        status, answer = rig.json("POST", "/api/memory/4k", {"points": points})
        assert status == 200, answer
        rig.json("POST", "/api/state", {"waveform": "arb4k", "output": "on"})
        driver.get(rig.url)
        wait_for("the page", lambda: driver.execute_script(
            "return document.body.dataset.ready === 'true'"))
        driver.find_element(By.ID, "m4k-read").click()
        wait_for("the 4K memory read", lambda: "read from" in
                 driver.find_element(By.ID, "m4k-note").text, 300)
        wav = os.path.join(rig.work, "two.wav")
        write_wav(wav)
        driver.find_element(By.ID, "m16k-file").send_keys(wav)
        wait_for("the 16K preview", lambda: "Preview" in
                 driver.find_element(By.ID, "m16k-note").text)
        level = driver.find_element(By.ID, "level")
        level.send_keys(Keys.CONTROL, "a")
        level.send_keys("25" + Keys.ENTER)
        wait_for("the hint", lambda: driver.find_element(By.ID, "hint").text)
        picture(driver, os.path.join(out, "web-page.png"), 1280)
        picture(driver, os.path.join(out, "web-phone.png"), 390)
    finally:
        driver.quit()
        rig.stop()


if __name__ == "__main__":
    main(*sys.argv[1:4])
