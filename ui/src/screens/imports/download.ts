// A file made in the page handed to the browser as a download. The desktop window saves it to
// the user's download folder and reads its name from after the "#" of the address (WebKit does
// not pass the link's download name on); a browser ignores the "#" and uses the download name.
export function downloadText(fileName: string, text: string, type: string) {
  const url = URL.createObjectURL(new Blob([text], { type }));
  const link = document.createElement("a");
  link.href = `${url}#${encodeURIComponent(fileName)}`;
  link.download = fileName;
  link.hidden = true;
  document.body.appendChild(link);
  link.click();
  link.remove();
  // The download has its own copy by the time the click returns; a moment later is safe.
  window.setTimeout(() => URL.revokeObjectURL(url), 1000);
}
