import { cls } from '../text/text';

export type SwitchOption<T extends string> = readonly [value: T, label: string];

export interface SegmentedSwitchProps<T extends string> {
  options: ReadonlyArray<SwitchOption<T>>;
  value: string;
  onChange: (value: T) => void;
  label: string;
}

export function SegmentedSwitch<T extends string>({ options, value, onChange, label }: SegmentedSwitchProps<T>) {
  return (
    <div className="m-switch" role="group" aria-label={label}>
      {options.map(([optionValue, optionLabel]) => {
        const on = optionValue === value;
        return (
          <button
            key={optionValue}
            type="button"
            className={cls('m-switch-i', on && 'is-on')}
            aria-pressed={on}
            onClick={() => onChange(optionValue)}
          >
            {optionLabel}
          </button>
        );
      })}
    </div>
  );
}
